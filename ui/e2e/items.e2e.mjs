#!/usr/bin/env node
// End-to-end test of the item forms and views in the real window, driven by
// WebKitWebDriver: create, view, star, copy, edit and delete one item of each
// kind the forms of this test cover (note, link, documentation, code
// snippet); a Python snippet gets its language support fetched when opened; a
// link in rendered Markdown goes to the default browser and leaves the window
// where it was. Run it inside scripts/headless-env:
//
//   scripts/headless-env node ui/e2e/items.e2e.mjs \
//       --app build/quillvane --idp build/qv_dev_idp [--screenshots DIR]
//
// Prints "N passed, N failed".
import { readFileSync } from 'node:fs'
import path from 'node:path'
import { setTimeout as sleep } from 'node:timers/promises'
import { startDriver, until, windowTestArgs, windowSteps } from './webdriver.mjs'
import { findItem as findItemOf, installFakeBrowser, requireHeadlessEnv, startIdp, PRESS_IN_PAGE } from './signed-in.mjs'

const { app, idpBinary, shots } = windowTestArgs()

requireHeadlessEnv()

// Page helpers, installed once per page load.
const PAGE_HELPERS = `
window.__t = {
  field(label) {
    const l = [...document.querySelectorAll('label')].find((e) => e.textContent.trim() === label)
    return l && document.getElementById(l.htmlFor)
  },
  code(text) {
    const el = document.querySelector('[data-slot=snippet-editor] .cm-content')
    el.focus()
    document.execCommand('insertText', false, text)
  },
  button(text) {
    return [...document.querySelectorAll('button')].find((b) => b.textContent.trim() === text && !b.disabled)
  },
${PRESS_IN_PAGE}
}
return true`

const kinds = [
  {
    slug: 'note',
    kind: 'note',
    title: 'E2E note',
    save: 'Save Note',
    update: 'Update Note',
    fill: async (d) => {
      await d.fillLabelled('Title *', 'E2E note')
      await d.fillLabelled('Content *', 'first line\n    second line')
    },
    shown: 'second line',
  },
  {
    slug: 'link',
    kind: 'link',
    title: 'E2E link',
    save: 'Save Link',
    update: 'Update Link',
    fill: async (d) => {
      await d.fillLabelled('Title *', 'E2E link')
      await d.fillLabelled('URL *', 'https://example.com/e2e')
    },
    shown: 'https://example.com/e2e',
  },
  {
    slug: 'documentation',
    kind: 'documentation',
    title: 'E2E docs',
    save: 'Save Documentation',
    update: 'Update Documentation',
    fill: async (d) => {
      await d.fillLabelled('Title *', 'E2E docs')
      await d.fillLabelled(
        'Content *',
        '# Guide\n\nRead [the outside page](https://example.com/outside) first.\n\n```ts\nconst answer: number = 42\n```\n\n| a | b |\n|---|---|\n| 1 | 2 |',
      )
    },
    shown: 'Guide',
  },
  {
    slug: 'code-snippet',
    kind: 'codeSnippet',
    title: 'E2E snippet',
    save: 'Save Snippet',
    update: 'Update Snippet',
    fill: async (d) => {
      await d.fillLabelled('Title *', 'E2E snippet')
      await d.run('__t.press(document.querySelector("[role=combobox]"))')
      await until('the language list', () => d.run('return !!document.querySelector("[role=option]")'), 5000)
      await d.run('[...document.querySelectorAll("[role=option]")].find((o) => o.textContent.trim() === "Python").click()')
      await until('the Python label', () => d.run('return document.querySelector("[role=combobox]").textContent.includes("Python")'), 5000)
      await until('the editor', () => d.run('return !!document.querySelector("[data-slot=snippet-editor] .cm-content")'), 10000)
      await d.run('__t.code("def greet(name):\\n    return name")')
    },
    shown: 'greet',
  },
]

let driverUsed = null
// What a failed step prints besides its reason.
async function describeFailure() {
  const page = await driverUsed?.run('return document.body.innerText').catch(() => null)
  if (page) console.log(`# page text: ${page.replace(/\s+/g, ' ').slice(0, 500)}`)
}
const { step, finish } = windowSteps({ describeFailure })

const findItem = (d, title) => findItemOf(d, title, { projectId: '', filterType: 'all', sortOrder: 'updated', tags: [] })

async function main() {
  const ca = await startIdp(idpBinary)
  installFakeBrowser(ca)
  const browserLog = path.join(process.env.QV_HEADLESS_ROOT, 'fake-browser.log')
  const d = await startDriver(app, { env: { QUILLVANE_EXTRA_CA_FILE: ca }, shots })
  driverUsed = d
  await d.newSession()
  await until('the sign-in screen', () => d.run('return document.body.innerText.includes("Welcome Back")'), 30000)
  await d.click('button[data-slot=button]')
  await until('the layout', () => d.run('return !!document.querySelector("[aria-label^=\'User menu for \']")'), 30000)
  await d.run(PAGE_HELPERS)
  const here = () => d.run('return location.pathname')
  const heading = (title) => d.run('return [...document.querySelectorAll("h1")].some((h) => h.textContent === arguments[0])', title)
  const shot = async (name) => {
    await sleep(500)
    await d.screenshot(name)
  }

  // The entry script carries no editor language beyond the common ones.
  const entry = await d.call('POST', `${d.session}/execute/async`, {
    script: 'const done = arguments[0]; fetch(document.querySelector("script[src]").src).then((r) => r.text()).then(done, (e) => done("error " + e))',
    args: [],
  })

  for (const k of kinds) {
    await step(`${k.slug}: create`, async () => {
      await d.go(`/items/${k.slug}/create`)
      await until('the create form', () => d.run('return !!__t.field("Title *")'), 15000)
      await k.fill(d)
      await until('the enabled submit button', () => d.run('return !!__t.button(arguments[0])', k.save), 5000)
      await shot(`create-${k.slug}-dark`)
      await d.run('__t.button(arguments[0]).click()', k.save)
      await until('the list', async () => (await here()) === `/items/${k.slug}`, 10000)
      k.item = await findItem(d, k.title)
      if (!k.item) throw new Error('the item was not stored')
      if (k.item.knowledgeItemType !== k.kind) throw new Error(`stored as ${k.item.knowledgeItemType}`)
    })
    if (!k.item) continue

    await step(`${k.slug}: view, star and copy`, async () => {
      await d.go(`/items/${k.slug}/${k.item.id}`)
      await until('the view', () => heading(k.title), 15000)
      await until('the body', () => d.run('return document.body.innerText.includes(arguments[0])', k.shown), 15000)
      await shot(`view-${k.slug}-dark`)
      await d.run('document.querySelector("[aria-label=Star]").click()')
      await until('the filled star', () => d.run('return !!document.querySelector("[aria-label=Unstar]")'), 10000)
      if (!(await findItem(d, k.title)).isFavourite) throw new Error('the star was not stored')
      const copy = k.kind === 'link' ? '__t.button("Copy URL")' : 'document.querySelector("[aria-label=\'Copy content\']")'
      await d.run(`${copy}.click()`)
      await until('the copied look', () => d.run('return !!document.querySelector("[data-copied=true]")'), 5000)
    })

    if (k.kind === 'codeSnippet') {
      await step('a Python snippet gets Python support, which the entry script does not carry', async () => {
        if (typeof entry !== 'string' || entry.startsWith('error')) throw new Error(`entry script unreadable: ${entry}`)
        if (entry.includes('PrintStatement')) throw new Error('the entry script carries the Python grammar')
        const colour = await until(
          'the keyword colour',
          () =>
            d.run(`const span = [...document.querySelectorAll('[data-slot=snippet-code] .cm-line span')].find((s) => s.textContent === 'def')
                   return span ? getComputedStyle(span).color : null`),
          10000,
        )
        if (colour !== 'rgb(236, 72, 153)') throw new Error(`"def" is coloured ${colour}, not as a Python keyword`)
      })
    }

    if (k.kind === 'documentation') {
      await step('a link in rendered Markdown opens in the default browser and leaves the window where it was', async () => {
        const before = await d.run('return location.href')
        await until('the link', () => d.run('return !!document.querySelector("[data-slot=markdown] a")'), 10000)
        await d.run('document.querySelector("[data-slot=markdown] a").click()')
        await until('the browser', () => {
          try {
            return readFileSync(browserLog, 'utf8').includes('open https://example.com/outside')
          } catch {
            return false
          }
        }, 10000)
        await sleep(300)
        if ((await d.run('return location.href')) !== before) throw new Error('the window moved')
        await until('highlighted fenced code', () => d.run('return !!document.querySelector("[data-slot=markdown] pre[data-language=typescript]")'), 10000)
      })
    }

    await step(`${k.slug}: edit`, async () => {
      await d.go(`/items/${k.slug}/${k.item.id}/edit`)
      await until('the edit form', () => d.run('return __t.field("Title *")?.value === arguments[0]', k.title), 15000)
      await sleep(300)
      if (await d.run('return !!__t.button(arguments[0])', k.update)) throw new Error('Update is enabled before any change')
      await shot(`edit-${k.slug}-dark`)
      k.title = `${k.title} edited`
      await d.fillLabelled('Title *', k.title)
      await until('the enabled update button', () => d.run('return !!__t.button(arguments[0])', k.update), 5000)
      await d.run('__t.button(arguments[0]).click()', k.update)
      await until('the list', async () => (await here()) === `/items/${k.slug}`, 10000)
      if (!(await findItem(d, k.title))) throw new Error('the new title was not stored')
    })
  }

  // The same screens in the light theme, then delete each item.
  await d.run('localStorage.setItem("vite-ui-theme", "light"); location.reload()')
  await sleep(500)
  await until('the layout', () => d.run('return !!document.querySelector("[aria-label^=\'User menu for \']")'), 30000)
  await d.run(PAGE_HELPERS)
  for (const k of kinds.filter((k) => k.item)) {
    await step(`${k.slug}: light screens, then delete after confirming`, async () => {
      await d.go(`/items/${k.slug}/${k.item.id}/edit`)
      await until('the edit form', () => d.run('return __t.field("Title *")?.value === arguments[0]', k.title), 15000)
      await shot(`edit-${k.slug}-light`)
      await d.go(`/items/${k.slug}/${k.item.id}`)
      await until('the view', () => heading(k.title), 15000)
      await until('the body', () => d.run('return document.body.innerText.includes(arguments[0])', k.shown), 15000)
      await shot(`view-${k.slug}-light`)
      await d.run('__t.press(document.querySelector("[aria-label=\'More options\']"))')
      await until('the menu', () => d.run('return !!document.querySelector("[role=menuitem]")'), 5000)
      await d.run('[...document.querySelectorAll("[role=menuitem]")].find((m) => m.textContent.includes("Delete")).click()')
      await until('the confirmation', () => d.run('return !!document.querySelector("[role=alertdialog]")'), 5000)
      if (!(await findItem(d, k.title))) throw new Error('deleted before confirming')
      await shot(`delete-${k.slug}-light`)
      await d.run('[...document.querySelectorAll("[role=alertdialog] button")].find((b) => b.textContent.trim() === "Delete").click()')
      await until('the item gone', async () => !(await findItem(d, k.title)), 10000)
      await until('the view left', async () => (await here()) !== `/items/${k.slug}/${k.item.id}`, 10000)
    })
  }
  await d.run('localStorage.setItem("vite-ui-theme", "dark")')
  await d.endSession().catch(() => undefined)
}

await finish(main)
