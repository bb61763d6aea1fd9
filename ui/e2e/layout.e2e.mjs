#!/usr/bin/env node
// The layout of the screens in the real window, driven by WebKitWebDriver,
// with this repository's own files as the material: fields side by side start
// at one height, the code snippet form scrolls in one place and keeps its
// editor box whole, the search header and the "Copied!" button show their
// whole text, the filter panel stays above the rows it filters, the command
// palette shows all its entries, and rendered Markdown breaks lines once and
// starts at the top of its box. With --screenshots DIR it also saves a
// picture of every screen in the dark and the light theme, for review. Run it
// inside scripts/headless-env:
//
//   scripts/headless-env node ui/e2e/layout.e2e.mjs \
//       --app build/quillvane --idp build/qv_dev_idp [--screenshots DIR]
//
// Prints "N passed, N failed".
import { readFileSync, writeFileSync } from 'node:fs'
import path from 'node:path'
import { fileURLToPath } from 'node:url'
import { setTimeout as sleep } from 'node:timers/promises'
import { CTRL, ESCAPE, startDriver, until, windowTestArgs, windowSteps } from './webdriver.mjs'
import { DEV_USER, installFakeBrowser, requireHeadlessEnv, signIn, startIdp, PRESS_IN_PAGE } from './signed-in.mjs'

const { app, idpBinary, shots } = windowTestArgs()
requireHeadlessEnv()

const repo = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..')
const readme = readFileSync(path.join(repo, 'README.md'), 'utf8')
const sourceFile = readFileSync(path.join(repo, 'src/lib.cpp'), 'utf8')
// What rendered Markdown must get right, ahead of the README's own text.
const markdownCases = `# Line breaks

first line
second line

\`\`\`
plain block, line one
plain block, line two
\`\`\`

${readme}`

const SPEC = `openapi: 3.0.3
info:
  title: Item Library
  version: "1.0"
paths:
  /items:
    get:
      summary: List the items
      operationId: listItems
      responses:
        '200':
          description: The items
`

let driver = null
async function describeFailure() {
  const page = await driver?.run('return document.body.innerText').catch(() => null)
  if (page) console.log(`# page text: ${page.replace(/\s+/g, ' ').slice(0, 400)}`)
}
const { step, finish } = windowSteps({ describeFailure })

// Page helpers, installed once per page load.
const PAGE_HELPERS = `
window.__l = {
  rect(el) {
    const r = el.getBoundingClientRect()
    return { top: r.top, bottom: r.bottom, left: r.left, right: r.right, height: r.height, width: r.width }
  },
  // Elements that scroll now: overflow set to scroll and more content than room.
  scrollers(root) {
    return [root, ...root.querySelectorAll('*')].filter((el) => {
      const style = getComputedStyle(el)
      if (!/(auto|scroll)/.test(style.overflowY) || el.clientHeight === 0) return false
      return el.scrollHeight > el.clientHeight + 1
    })
  },
  button(text) {
    return [...document.querySelectorAll('button')].find((b) => b.textContent.trim() === text)
  },
${PRESS_IN_PAGE}
}
return true`

async function main() {
  const ca = await startIdp(idpBinary)
  installFakeBrowser(ca)
  driver = await startDriver(app, { env: { QUILLVANE_EXTRA_CA_FILE: ca }, shots })
  const d = driver
  await d.newSession()
  const shot = async (name) => {
    if (!shots) return
    await sleep(400)
    await d.screenshot(name)
  }
  await until('the sign-in screen', () => d.run('return document.body.innerText.includes("Welcome Back")'), 30000)
  await shot('sign-in-dark')
  await signIn(d)
  await d.run(PAGE_HELPERS)

  // The material: one item of each kind, and enough notes to make the list scroll.
  const create = (request) => d.invoke('create_knowledge_item', { request: { userId: DEV_USER, description: '', tags: [], ...request } })
  const items = {}
  items.codeSnippet = await create({
    knowledgeItemType: 'codeSnippet', title: 'Program start-up (src/lib.cpp)', language: 'cpp', content: sourceFile,
    description: 'How the program wires its services together at start-up, read from the repository.', tags: ['cpp', 'start-up'],
  })
  items.documentation = await create({
    knowledgeItemType: 'documentation', title: 'Quillvane README', format: 'markdown', content: markdownCases, sourceUrl: '',
    description: 'The repository read-me, rendered as Markdown.', tags: ['readme', 'docs'],
  })
  items.note = await create({ knowledgeItemType: 'note', title: 'README as a note', format: 'markdown', content: readme, tags: ['readme'] })
  items.link = await create({ knowledgeItemType: 'link', title: 'WebKitGTK', url: 'https://webkitgtk.org/', description: 'The web engine of the window.' })
  items.openapi = await create({
    knowledgeItemType: 'openapi', title: 'Item Library API', version: '1.0', format: 'yaml', content: SPEC, sourceUrl: '',
  })
  const drawing = path.join(process.env.QV_HEADLESS_ROOT, 'layout-board.excalidraw')
  writeFileSync(drawing, JSON.stringify({ type: 'excalidraw', version: 2, source: 'layout', elements: [], appState: { viewBackgroundColor: '#ffffff' }, files: {} }))
  const fileId = await d.invoke('add_file', { request: { filePath: drawing, originalName: 'board.excalidraw' } })
  items.design = await create({ knowledgeItemType: 'design', title: 'Empty board', fileId, content: '' })
  for (let i = 1; i <= 30; i++) await create({ knowledgeItemType: 'note', title: `Release run ${String(i).padStart(2, '0')}`, content: 'step' })
  const idOf = async (title) => {
    const list = await d.invoke('get_knowledge_items', {
      userId: DEV_USER, limit: 50, offset: 0, filters: { projectId: '', filterType: 'all', sortOrder: 'recent' },
    })
    return list.find((item) => item.title === title)?.id
  }
  const ids = {}
  for (const [kind, title] of Object.entries({
    codeSnippet: 'Program start-up (src/lib.cpp)', documentation: 'Quillvane README', note: 'README as a note',
    link: 'WebKitGTK', openapi: 'Item Library API', design: 'Empty board',
  }))
    ids[kind] = items[kind]?.id ?? (await idOf(title))
  const slug = { codeSnippet: 'code-snippet', documentation: 'documentation', note: 'note', link: 'link', openapi: 'openapi', design: 'design' }

  const openForm = async (kindSlug) => {
    await d.go(`/items/${kindSlug}/create`)
    await until('the form', () => d.run('return !!document.querySelector("form [data-slot=form-item], form label")'), 20000)
  }

  await step('fields side by side start at one height: labels and controls', async () => {
    for (const kindSlug of ['code-snippet', 'documentation', 'openapi']) {
      await openForm(kindSlug)
      const rows = await until(`the paired fields of ${kindSlug}`, () =>
        d.run(`const title = [...document.querySelectorAll('label')].find((l) => l.textContent.trim() === 'Title *')
               const item = title?.closest('[data-slot=form-item]')
               const row = item?.parentElement
               const items = row ? [...row.children].filter((c) => c.matches('[data-slot=form-item]')) : []
               if (items.length < 2) return null
               return items.map((i) => ({
                 label: i.querySelector('label').textContent.trim(),
                 labelTop: __l.rect(i.querySelector('label')).top,
                 controlTop: __l.rect(i.querySelector('[data-slot=form-control]')).top,
                 left: __l.rect(i).left,
               }))`),
      )
      if (new Set(rows.map((r) => Math.round(r.left))).size !== rows.length) throw new Error(`${kindSlug}: the fields are not side by side`)
      for (const r of rows.slice(1)) {
        for (const edge of ['labelTop', 'controlTop'])
          if (Math.abs(r[edge] - rows[0][edge]) > 1)
            throw new Error(`${kindSlug}: "${r.label}" ${edge} is ${r[edge]}, "${rows[0].label}" ${rows[0][edge]}`)
      }
    }
  })

  await step('the code snippet form scrolls in one place and its buttons never cover the editor box', async () => {
    // [file, whether the code is longer than the box's 600 pixels]
    for (const [file, long] of [['src/db/listing_indexes.hpp', false], ['src/lib.cpp', true]]) {
      await openForm('code-snippet')
      await until('the editor', () => d.run('return !!document.querySelector("[data-slot=snippet-editor] .cm-content")'), 20000)
      const code = readFileSync(path.join(repo, file), 'utf8')
      await d.run(`const el = document.querySelector('[data-slot=snippet-editor] .cm-content'); el.focus(); document.execCommand('insertText', false, arguments[0])`, code)
      // the editor draws only the lines in view, but its scroll height counts them all
      await until('the code in the editor', () =>
        d.run('return document.querySelector("[data-slot=snippet-editor] .cm-scroller").scrollHeight >= arguments[0]', (code.split('\n').length - 1) * 14),
      )
      await sleep(300)
      const at = await d.run(
        `const main = document.querySelector('[data-slot=main-scroll]')
         const editor = document.querySelector('[data-slot=snippet-editor]')
         const scrollers = __l.scrollers(main)
         return {
           outer: scrollers.filter((el) => !editor.contains(el)).map((el) => el.dataset.slot || el.className.slice(0, 40)),
           inner: scrollers.filter((el) => editor.contains(el)).length,
           box: __l.rect(editor),
           footer: __l.rect(document.querySelector('[data-slot=form-footer]')),
         }`,
      )
      if (at.outer.length > 1) throw new Error(`${file}: the page scrolls in ${at.outer.length} places: ${JSON.stringify(at.outer)}`)
      if (at.inner !== (long ? 1 : 0)) throw new Error(`${file}: the editor box scrolls in ${at.inner} places`)
      if (at.box.height < 199 || at.box.height > 601) throw new Error(`${file}: the editor box is ${at.box.height} px high`)
      if (at.footer.top < at.box.bottom - 0.5) throw new Error(`${file}: the buttons (top ${at.footer.top}) cover the editor box (bottom ${at.box.bottom})`)
    }
  })

  await step('the search header shows its whole text beside "Browse all items"', async () => {
    await d.go('/')
    const text = 'Release runbook for the quarterly database migration'
    await d.run(
      `const input = document.querySelector('input[placeholder="Search..."]')
       Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(input, arguments[0])
       input.dispatchEvent(new Event('input', { bubbles: true }))`,
      text,
    )
    const header = await until('the search header', () =>
      d.run(`const p = document.querySelector('[data-slot=search-results-header]')
             return p && { text: p.textContent, scrollWidth: p.scrollWidth, clientWidth: p.clientWidth, scrollHeight: p.scrollHeight, clientHeight: p.clientHeight,
                           right: __l.rect(p).right, panelRight: __l.rect(document.querySelector('[data-slot=item-list-place]')).right }`),
    )
    if (header.text !== `0 results for "${text}"`) throw new Error(`the header reads ${header.text}`)
    if (header.scrollWidth > header.clientWidth || header.scrollHeight > header.clientHeight)
      throw new Error(`the header is cut: ${JSON.stringify(header)}`)
    if (header.right > header.panelRight) throw new Error('the header runs out of the panel')
    await shot('search-dark')
    await d.keys(ESCAPE)
    await d.run('const i = document.querySelector("input[placeholder=\'Search...\']"); i && i.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape", bubbles: true }))')
    await until('browse mode', () => d.run('return !!document.querySelector("[data-slot=filter-panel-place]")'))
  })

  await step('the "Filters & Sort" panel stays above the rows while they scroll', async () => {
    await until('the rows', () => d.run('return document.querySelectorAll("[aria-label=\'Knowledge items\'] li").length >= 20'), 20000)
    const before = await d.run('return __l.rect(document.querySelector("[data-slot=filter-panel-place]")).top')
    await d.run('const p = document.querySelector("[data-slot=item-list-place]"); p.scrollTop = 400')
    await sleep(200)
    const after = await d.run(
      `const panel = __l.rect(document.querySelector('[data-slot=filter-panel-place]'))
       const list = document.querySelector('[data-slot=item-list-place]')
       // the row drawn just under the panel's foot is one of the list's, not the panel's own
       const below = document.elementFromPoint(panel.left + 20, panel.bottom + 12)
       const onTop = document.elementFromPoint(panel.left + 20, panel.top + 10)
       return { top: panel.top, scrolled: list.scrollTop, rowBelow: !!below?.closest('li'), panelOnTop: !!onTop?.closest('[data-slot=filter-panel-place]') }`,
    )
    if (after.scrolled < 100) throw new Error('the list did not scroll')
    if (Math.abs(after.top - before) > 1) throw new Error(`the panel moved from ${before} to ${after.top}`)
    if (!after.panelOnTop) throw new Error('rows are drawn over the panel')
    if (!after.rowBelow) throw new Error('no row under the panel')
    await d.run('document.querySelector("[data-slot=item-list-place]").scrollTop = 0')
  })

  await step('the command palette shows all seven entries without scrolling', async () => {
    await d.keys(CTRL, 'k')
    await until('the palette', () => d.run('return document.querySelectorAll("[cmdk-item]").length === 7'), 10000)
    const fit = await d.run(
      `const list = document.querySelector('[cmdk-list]')
       const box = __l.rect(list)
       const entries = [...document.querySelectorAll('[cmdk-item]')].map((e) => ({ text: e.textContent, ...__l.rect(e) }))
       return { scrolls: list.scrollHeight > list.clientHeight + 1, hidden: entries.filter((e) => e.bottom > box.bottom + 0.5 || e.top < box.top - 0.5).map((e) => e.text) }`,
    )
    if (fit.scrolls || fit.hidden.length) throw new Error(`cut off: ${JSON.stringify(fit)}`)
    await shot('palette-dark')
    await d.keys(ESCAPE)
    await until('the palette closed', () => d.run('return !document.querySelector("[cmdk-list]")'), 5000)
  })

  await step('the item header copy button says "Copied!" in full', async () => {
    await d.go(`/items/code-snippet/${ids.codeSnippet}`)
    await until('the copy button', () => d.run('return !!document.querySelector("[aria-label=\'Copy content\']")'), 20000)
    await d.run('document.querySelector("[aria-label=\'Copy content\']").click()')
    const button = await until('the copied look', () =>
      d.run(`const b = document.querySelector('[data-copied=true]')
             return b && { text: b.innerText.trim(), scrollWidth: b.scrollWidth, clientWidth: b.clientWidth }`),
    5000)
    if (button.text !== 'Copied!') throw new Error(`the button reads "${button.text}"`)
    if (button.scrollWidth > button.clientWidth) throw new Error(`"Copied!" is cut: ${JSON.stringify(button)}`)
  })

  await step('rendered Markdown breaks a line once and starts at the top of its box', async () => {
    await d.go(`/items/documentation/${ids.documentation}`)
    const m = await until('the rendered text', () =>
      d.run(`const root = document.querySelector('[data-slot=markdown]')
             const p = root && [...root.querySelectorAll('p')].find((e) => e.textContent.startsWith('first line'))
             if (!p) return null
             const box = document.querySelector('[data-slot=documentation-body]')
             const line = parseFloat(getComputedStyle(p).lineHeight)
             const pre = [...root.querySelectorAll('pre')].find((e) => e.textContent.startsWith('plain block'))
             return {
               lines: p.getBoundingClientRect().height / line,
               gap: root.firstElementChild.getBoundingClientRect().top - box.getBoundingClientRect().top - parseFloat(getComputedStyle(box).paddingTop) - parseFloat(getComputedStyle(box).borderTopWidth),
               preBoxes: pre ? pre.querySelector('code').getClientRects().length : -1,
               preBackground: pre ? getComputedStyle(pre.querySelector('code')).backgroundColor : null,
             }`),
      20000,
    )
    if (Math.round(m.lines) !== 2) throw new Error(`two lines with one break take ${m.lines.toFixed(2)} lines`)
    if (Math.abs(m.gap) > 1) throw new Error(`the first heading starts ${m.gap} px below the top of its box`)
    if (m.preBackground !== 'rgba(0, 0, 0, 0)') throw new Error(`the plain block's lines are boxed (${m.preBackground})`)
  })

  // Every screen in both themes, for review.
  if (shots) {
    await step('pictures of every screen in both themes', async () => {
      for (const theme of ['dark', 'light']) {
        await d.run('localStorage.setItem("vite-ui-theme", arguments[0]); location.reload()', theme)
        await sleep(500)
        await until('the layout', () => d.run('return !!document.querySelector("[aria-label^=\'User menu for \']")'), 30000)
        await d.run(PAGE_HELPERS)
        const visit = async (route, name, ready = 'return true', wait = 20000) => {
          await d.go(route)
          await until(name, () => d.run(ready), wait)
          await shot(`${name}-${theme}`)
        }
        await visit('/', 'hub', 'return document.body.innerText.includes("Knowledge Hub")')
        await visit('/items/code-snippet', 'hub-kind', 'return document.body.innerText.includes("Code Snippet")')
        for (const [kind, kindSlug] of Object.entries(slug)) {
          await visit(`/items/${kindSlug}/create`, `create-${kindSlug}`, 'return !!document.querySelector("form")')
          await visit(`/items/${kindSlug}/${ids[kind]}`, `view-${kindSlug}`, 'return !!document.querySelector("[data-slot=item-actions]") || !!document.querySelector("h1")')
          await sleep(kind === 'openapi' || kind === 'design' ? 2500 : 800)
          await shot(`view-${kindSlug}-${theme}`)
          await visit(`/items/${kindSlug}/${ids[kind]}/edit`, `edit-${kindSlug}`, 'return !!document.querySelector("form")')
          await sleep(kind === 'design' ? 2500 : 500)
          await shot(`edit-${kindSlug}-${theme}`)
        }
        await visit('/account', 'account', 'return document.body.innerText.includes("Manage your account details")')
        await visit('/settings', 'settings', 'return document.body.innerText.includes("Manage your account settings")')
        await visit('/foo', 'not-found', 'return document.body.innerText.includes("Page Not Found")')
        await d.go('/')
        await d.run('__l.press(document.querySelector("[aria-label=\'Switch project\']"))')
        await until('the project menu', () => d.run('return !!document.querySelector("[role=menuitem]")'), 5000)
        await shot(`project-menu-${theme}`)
        await d.run('[...document.querySelectorAll("[role=menuitem]")].find((m) => m.textContent.includes("Add project")).click()')
        await until('the create dialog', () => d.run('return !!document.querySelector("[role=dialog]")'), 5000)
        await shot(`project-create-${theme}`)
        await d.keys(ESCAPE)
        await until('the dialog closed', () => d.run('return !document.querySelector("[role=dialog]")'), 5000)
        await d.run('__l.press(document.querySelector("[aria-label=\'Switch project\']"))')
        await until('the project menu', () => d.run('return !!document.querySelector("[role=menuitem]")'), 5000)
        await d.run('[...document.querySelectorAll("[role=menuitem]")].find((m) => m.textContent.includes("Manage projects")).click()')
        await until('the manage dialog', () => d.run('return !!document.querySelector("[role=dialog]")'), 5000)
        await shot(`project-manage-${theme}`)
        await d.keys(ESCAPE)
        await until('the dialog closed', () => d.run('return !document.querySelector("[role=dialog]")'), 5000)
        await d.run('__l.press(document.querySelector("[aria-label^=\'User menu for \']"))')
        await until('the user menu', () => d.run('return !!document.querySelector("[role=menuitem]")'), 5000)
        await shot(`user-menu-${theme}`)
        await d.keys(ESCAPE)
        await d.run('document.querySelector("[aria-label=\'Filters & Sort\'], [data-slot=filter-panel-place] button").click()')
        await shot(`filters-${theme}`)
        await d.keys(CTRL, 'k')
        await until('the palette', () => d.run('return document.querySelectorAll("[cmdk-item]").length === 7'), 10000)
        await shot(`palette-${theme}`)
        await d.keys(ESCAPE)
        await d.keys(CTRL, 'b')
        await sleep(600)
        await shot(`context-sidebar-${theme}`)
        await d.keys(CTRL, 'b')
      }
      await d.run('localStorage.setItem("vite-ui-theme", "dark")')
    })
  }
  await d.endSession().catch(() => undefined)
}

await finish(main)
