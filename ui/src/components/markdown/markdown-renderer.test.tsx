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
