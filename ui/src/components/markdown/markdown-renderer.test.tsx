import { beforeAll, describe, expect, it, vi } from 'vitest'
import { fireEvent, render, screen, waitFor } from '@testing-library/react'
import { installFakeBridge } from '@/testing/fake-bridge'
import { MarkdownRenderer } from './markdown-renderer'

// The lazily loaded screens are transformed on first import, which takes
// seconds on a busy machine: load them before the first test waits.
beforeAll(async () => {
  await import('./markdown-renderer-impl')
}, 60000)

async function renderMarkdown(content: string) {
  const result = render(<MarkdownRenderer content={content} preloadLanguages={false} />)
  await waitFor(() => expect(result.container.querySelector('[data-slot=markdown]')).not.toBeNull())
  return result.container.querySelector('[data-slot=markdown]') as HTMLElement
}

describe('MarkdownRenderer sanitising', () => {
  it.each([
    ['a script element', '<script>window.hacked = 1</script>\n\nafter', 'script'],
    ['a style element', '<style>body { display: none }</style>\n\nafter', 'style'],
    ['an iframe', '<iframe src="https://evil.example"></iframe>\n\nafter', 'iframe'],
    ['an event handler', '<img src="https://example.com/x.png" onerror="window.hacked = 1">\n\nafter', '[onerror]'],
    ['an inline handler on a div', '<div onclick="window.hacked = 1">click</div>\n\nafter', '[onclick]'],
    ['a javascript: link', '[click](javascript:alert(1))\n\nafter', 'a[href^="javascript"]'],
    ['a raw javascript: link', '<a href="javascript:alert(1)">x</a>\n\nafter', 'a[href^="javascript"]'],
    ['a data: link', '<a href="data:text/html,<script>alert(1)</script>">x</a>\n\nafter', 'a[href^="data"]'],
    ['a data: image', '<img src="data:image/svg+xml,<svg onload=alert(1)>">\n\nafter', 'img[src^="data"]'],
    ['a form', '<form action="https://evil.example"><input name="q"></form>\n\nafter', 'form'],
  ])('drops %s', async (_, markdown, selector) => {
    const root = await renderMarkdown(markdown)
    expect(root.querySelector(selector)).toBeNull()
    expect(root.textContent).toContain('after')
    expect(root.textContent).not.toContain('display: none')
    expect(root.textContent).not.toContain('window.hacked')
    expect((window as { hacked?: number }).hacked).toBeUndefined()
  })

  it('keeps harmless HTML as elements', async () => {
    const root = await renderMarkdown('<details><summary>More</summary>\n\n**inside**\n\n</details>')
    expect(root.querySelector('details summary')?.textContent).toBe('More')
    expect(root.querySelector('details strong')?.textContent).toBe('inside')
  })
})

describe('MarkdownRenderer', () => {
  it('renders tables, task lists, strikethrough and hard line breaks', async () => {
    const root = await renderMarkdown('| a | b |\n|---|---|\n| 1 | 2 |\n\n- [x] done\n- [ ] open\n\n~~gone~~\n\nline one\nline two')
    expect(root.querySelectorAll('td')).toHaveLength(2)
    expect(root.querySelectorAll('input[type=checkbox]')).toHaveLength(2)
    expect(root.querySelector('del')?.textContent).toBe('gone')
    expect(root.querySelector('p br')).not.toBeNull()
  })

  it('tells inline code from blocks: a fence with a language is highlighted, one without stays plain', async () => {
    const root = await renderMarkdown('Use `npm ci` here.\n\n```js\nconst a = 1\n```\n\n```\nplain block\n```')
    const inline = root.querySelector('p code')
    expect(inline?.textContent).toBe('npm ci')
    await waitFor(() => expect(root.querySelector('pre[data-language=javascript]')).not.toBeNull())
    expect(root.querySelectorAll('pre[data-slot=code-block]')).toHaveLength(1)
    expect([...root.querySelectorAll('pre')].some((p) => p.textContent === 'plain block\n')).toBe(true)
  })

  // The renderer keeps white space in paragraphs, so a newline left beside a
  // <br> would break the line twice and show as an empty line.
  it.each([
    ['a plain newline', 'line one\nline two'],
    ['two trailing blanks', 'line one  \nline two'],
    ['a trailing backslash', 'line one\\\nline two'],
  ])('a hard line break written as %s breaks the line once', async (_, markdown) => {
    const root = await renderMarkdown(`${markdown}\n\nnext paragraph`)
    const paragraphs = root.querySelectorAll('p')
    expect(paragraphs).toHaveLength(2)
    expect(paragraphs[0].innerHTML).toBe('line one<br>line two')
    expect(paragraphs[0].className).toContain('whitespace-pre-wrap')
  })

  it('shows a fenced block without a language as one plain block, not as inline code per line', async () => {
    const root = await renderMarkdown('Run `make` first.\n\n```\nfirst line\n  second line\n```')
    const pre = root.querySelector('pre[data-slot=markdown-pre]') as HTMLElement
    expect(pre.textContent).toBe('first line\n  second line\n')
    expect(pre.querySelector('[data-slot=inline-code]')).toBeNull()
    expect(pre.querySelectorAll('*')).toHaveLength(1)
    // inline code keeps its look
    expect(root.querySelector('p [data-slot=inline-code]')?.textContent).toBe('make')
  })

  it.each([
    ['a heading', '# Title\n\nText\n\n## Later', 'H1'],
    ['a paragraph', 'Text first\n\n# Heading', 'P'],
  ])('the first block (%s) sits at the top of the text, with no margin above it', async (_, markdown, tag) => {
    const root = await renderMarkdown(markdown)
    const first = root.firstElementChild as HTMLElement
    expect(first.tagName).toBe(tag)
    // the root takes the first block's top margin away; later blocks keep theirs
    expect(root.className.split(' ')).toContain('[&>:first-child]:mt-0')
    const later = root.querySelector(tag === 'H1' ? 'h2' : 'h1') as HTMLElement
    expect(later.parentElement).toBe(root)
    expect(later.className).toMatch(/\bmt-[1-9]/)
  })

  it('shows the notice for a fence in a language it cannot highlight', async () => {
    await renderMarkdown('```brainfuck\n+++\n```')
    expect(await screen.findByText('Syntax Highlighting Unavailable')).toBeInTheDocument()
  })

  it('footnote links reach their notes', async () => {
    const root = await renderMarkdown('A claim[^1].\n\n[^1]: The source.')
    const ref = root.querySelector('sup a') as HTMLAnchorElement
    const scrolled = vi.fn()
    const note = [...root.querySelectorAll('li[id]')].find((li) => li.textContent?.includes('The source.')) as HTMLElement
    note.scrollIntoView = scrolled
    fireEvent.click(ref)
    expect(scrolled).toHaveBeenCalled()
    // and the note's back link finds the reference again
    const back = note.querySelector('a[data-footnote-backref], a[href^="#"]') as HTMLAnchorElement
    const refScrolled = vi.fn()
    ;(root.querySelector(`[id="${ref.id}"]`) as HTMLElement).scrollIntoView = refScrolled
    fireEvent.click(back)
    expect(refScrolled).toHaveBeenCalled()
  })

  it('opens outside links through the URL opener and never moves the window', async () => {
    const bridge = installFakeBridge().answer('plugin:opener|open_url', null)
    const root = await renderMarkdown('[docs](https://example.com/docs) and [local](/items/note) and [mail](mailto:a@example.com)')
    const links = [...root.querySelectorAll('a')]
    for (const link of links) {
      const event = new MouseEvent('click', { bubbles: true, cancelable: true })
      link.dispatchEvent(event)
      expect(event.defaultPrevented).toBe(true)
    }
    await waitFor(() => expect(bridge.callsTo('plugin:opener|open_url')).toEqual([{ url: 'https://example.com/docs' }, { url: 'mailto:a@example.com' }]))
  })
})
