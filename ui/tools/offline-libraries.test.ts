import { describe, expect, it } from 'vitest'
import { scopeSelector, scopeStyleSheet } from './offline-libraries'

const scope = ':where(.qv-api-reference, .scalar-app)'

describe("confining the reference viewer's style sheets", () => {
  it.each([
    ['body', null],
    ['html', null],
    [':root', scope],
    ['.scalar-app .markdown', '.scalar-app .markdown'],
    ['.dark-mode', `.dark-mode ${scope}`],
    ['.light-mode .cm-pill', `.light-mode ${scope} .cm-pill`],
    ['[data-radix-popper-content-wrapper]', `${scope} [data-radix-popper-content-wrapper]`],
    ['.cm-editor .cm-widgetBuffer', `${scope} .cm-editor .cm-widgetBuffer`],
    ['*', `${scope} *`],
  ])('%s becomes %s', (selector, scoped) => {
    expect(scopeSelector(selector)).toBe(scoped)
  })

  it('drops page-wide rules, leaves keyframes alone and keeps the rest of a selector list', () => {
    const out = scopeStyleSheet('body{margin:0}@keyframes spin{from{opacity:0}to{opacity:1}}body, .x{color:red}')
    expect(out).not.toMatch(/(^|})body/)
    expect(out).toContain('@keyframes spin{from{opacity:0}to{opacity:1}}')
    expect(out).toContain(`${scope} .x{color:red}`)
  })
})
