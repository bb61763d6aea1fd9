import { beforeAll, describe, expect, it, vi } from 'vitest'
import { render, screen, waitFor } from '@testing-library/react'
import type { LanguageSupport } from '@codemirror/language'
import { getCodeLanguageLabel, getCodeLanguages } from './code-languages'
import { clearLanguageSupportCache, loadLanguageSupport } from './language-support'
import { CodeEditor } from './code-editor'

// The lazily loaded screens are transformed on first import, which takes
// seconds on a busy machine: load them before the first test waits.
beforeAll(async () => {
  await import('./code-editor-impl')
}, 60000)

describe('code languages', () => {
  it('lists the 25 values in select order with their labels', () => {
    const values = getCodeLanguages()
    expect(values).toHaveLength(25)
    expect(values.slice(0, 5)).toEqual(['javascript', 'jsx', 'typescript', 'tsx', 'python'])
    expect(values.at(-1)).toBe('markdown')
    const labels = Object.fromEntries(values.map((v) => [v, getCodeLanguageLabel(v)]))
    expect(labels).toMatchObject({ c: 'c', cpp: 'C++', csharp: 'C#', jsx: 'React JSX', xml: 'Xml', powershell: 'PowerShell', yaml: 'YAML' })
    expect(getCodeLanguageLabel('cobol')).toBeUndefined()
    expect(getCodeLanguageLabel('toString')).toBeUndefined()
  })

  it.each([
    ['javascript', 'javascript'],
    ['typescript', 'typescript'],
    ['jsx', 'javascript'],
    ['tsx', 'typescript'],
    ['python', 'python'],
    ['c', 'cpp'],
    ['cpp', 'cpp'],
    ['scss', 'css'],
    ['php', 'php'],
    ['markdown', 'markdown'],
    ['ruby', 'javascript'],
    ['yaml', 'javascript'],
    ['no-such-language', 'javascript'],
  ])('the editor edits %s with %s support', async (value, expected) => {
    const support = (await loadLanguageSupport(value)) as LanguageSupport
    expect(support.language.name).toBe(expected)
    // The second request is answered from the cache.
    expect(await loadLanguageSupport(value)).toBe(support)
  })
})

describe('CodeEditor', () => {
  it('shows the placeholder, then the code; a read-only editor hands out no changes', async () => {
    clearLanguageSupportCache()
    const onChange = vi.fn()
    const { container } = render(
      <div style={{ height: 300 }}>
        <CodeEditor value={'def f():\n    return 1'} language="python" readOnly onChange={onChange} />
      </div>,
    )
    expect(container.querySelector('[data-slot=editor-placeholder]')).not.toBeNull()
    await waitFor(() => expect(container.querySelector('.cm-content')).not.toBeNull())
    expect(container.querySelector('.cm-content')?.getAttribute('contenteditable')).toBe('false')
    expect(container.querySelector('.cm-activeLine')).toBeNull()
    expect(screen.getByText('def')).toBeInTheDocument()
    expect(onChange).not.toHaveBeenCalled()
  })
})
