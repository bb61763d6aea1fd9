import { describe, expect, it, vi } from 'vitest'

// The set-up drops jsdom's report of the code editor's base theme only.
describe('style sheets jsdom cannot parse', () => {
  it.each([
    ['an empty custom property in the code editor base theme is not reported', '.ͼ1 .cm-scroller {display: flex; --scroll-offset: ;}', false],
    ['any other sheet is reported', '.x {{ color: red }', true],
    ['an empty custom property elsewhere is reported', '.card { --gap: ; }', true],
  ])('%s', (_, css, reported) => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => undefined)
    const style = document.createElement('style')
    style.textContent = css
    document.head.append(style)
    style.remove()
    expect(error.mock.calls.some(([message]) => message === 'Could not parse CSS stylesheet')).toBe(reported)
  })
})
