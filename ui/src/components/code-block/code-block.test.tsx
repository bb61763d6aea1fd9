import { describe, expect, it, vi } from 'vitest'
import { render, screen, waitFor } from '@testing-library/react'
import { CodeBlock, trimCode } from './code-block'
import { isPrismLanguageSupported, loadPrismLanguage, normalizePrismLanguage } from './prism-languages'

describe('highlighting languages', () => {
  it.each([
    ['JS', 'javascript'],
    ['ts', 'typescript'],
    ['sh', 'shell'],
    ['bash', 'shell'],
    ['html', 'markup'],
    ['xml', 'markup'],
    ['py', 'python'],
    ['rb', 'ruby'],
    ['cs', 'csharp'],
    ['c#', 'csharp'],
    ['c++', 'cpp'],
    ['md', 'markdown'],
    ['go', 'go'],
  ])('%s is read as %s', (asked, name) => {
    expect(normalizePrismLanguage(asked)).toBe(name)
    expect(isPrismLanguageSupported(asked)).toBe(true)
  })

  it('knows no grammar for other names', () => {
    expect(isPrismLanguageSupported('cobol')).toBe(false)
    expect(isPrismLanguageSupported('constructor')).toBe(false)
  })

  it('warns and loads nothing for a name without a grammar file', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined)
    await loadPrismLanguage('cobol')
    expect(warn).toHaveBeenCalledWith("No import path for language 'cobol'")
  })
})

const tokenTexts = (container: HTMLElement, type: string) =>
  [...container.querySelectorAll(`.token.${type}`)].map((e) => e.textContent)

describe('CodeBlock', () => {
  it('loads PHP with what it needs, and a JavaScript block after it still renders', async () => {
    const { container } = render(
      <>
        <CodeBlock codeBlock={'<?php echo "hi"; ?>'} language="php" />
        <CodeBlock codeBlock={'const answer = 42'} language="js" />
      </>,
    )
    await waitFor(() => expect(container.querySelector('pre[data-language=php]')).not.toBeNull())
    expect(container.querySelector('pre[data-language=javascript]')).not.toBeNull()
    expect(tokenTexts(container, 'keyword')).toContain('const')
    expect(tokenTexts(container, 'string')).toContain('"hi"')
  })

  it.each([
    ['sh', 'echo $HOME', 'shell', 'environment', '$HOME'],
    ['rb', 'def greet\nend', 'ruby', 'keyword', 'def'],
    ['c#', 'public class A {}', 'csharp', 'keyword', 'public'],
    ['c++', 'std::vector<int> v;', 'cpp', 'keyword', 'int'],
    ['md', '# Title', 'markdown', 'title', 'Title'],
  ])('a %s block highlights with its own grammar', async (language, code, name, tokenType, text) => {
    const { container } = render(<CodeBlock codeBlock={code} language={language} />)
    await waitFor(() => expect(container.querySelector(`pre[data-language="${name}"]`)).not.toBeNull())
    expect(tokenTexts(container, tokenType).join(' ')).toContain(text)
  })

  it('shows a notice above the plain code for an unknown language', () => {
    render(<CodeBlock codeBlock="IDENTIFICATION DIVISION." language="COBOL" />)
    expect(screen.getByText('Syntax Highlighting Unavailable')).toBeInTheDocument()
    expect(screen.getByText("Language 'cobol' is not supported. Displaying as plain text.")).toBeInTheDocument()
    expect(screen.getByText('IDENTIFICATION DIVISION.')).toBeInTheDocument()
  })

  it('shows the first rows and how many more there are', () => {
    const code = Array.from({ length: 10 }, (_, i) => `line${i + 1}`).join('\n')
    const { container } = render(<CodeBlock codeBlock={code} language="text" maxLines={3} displayLineNumbers />)
    expect(container.textContent).toContain('line3')
    expect(container.textContent).not.toContain('line4')
    expect(screen.getByText('... 7 more lines')).toBeInTheDocument()
  })

  it('keeps the first line indented like the rest', () => {
    expect(trimCode('\n\n    a()\n    b()\n\n')).toBe('    a()\n    b()')
    const { container } = render(<CodeBlock codeBlock={'  if x:\n    y()'} language="python" />)
    expect(container.querySelector('pre')?.textContent?.startsWith('  if')).toBe(true)
  })
})
