#!/usr/bin/env node
// Ordinary movement in the real window must not lose work or show the wrong
// thing: a create form that holds edits while the active project changes
// files its item under the project active at submit (never under a deleted
// one); Escape inside the project delete confirmation or the project select
// closes only that layer and keeps the manage dialog with what was typed; an
// item deleted from its view is never shown as an error while the page
// leaves. Run inside scripts/headless-env:
//
//   scripts/headless-env node ui/e2e/movement.e2e.mjs \
//       --app build/quillvane --idp build/qv_dev_idp [--screenshots DIR]
//
// Prints "N passed, N failed".
import { readFileSync } from 'node:fs'
import path from 'node:path'
import { fileURLToPath } from 'node:url'
import { setTimeout as sleep } from 'node:timers/promises'
import { DEV_USER, requireHeadlessEnv, startSignedIn, PRESS_IN_PAGE, reportPageAndLog } from './signed-in.mjs'
import { ESCAPE, until, windowTestArgs, windowSteps } from './webdriver.mjs'

const { app, idpBinary, shots } = windowTestArgs()
const USER = DEV_USER
const REPO = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', '..')

requireHeadlessEnv()

// Real material for the items: sources of this repository.
const cppSource = readFileSync(path.join(REPO, 'src/db/utils.cpp'), 'utf8')
const readmeLines = readFileSync(path.join(REPO, 'README.md'), 'utf8').split('\n').slice(0, 12).join('\n')
const inViewHook = readFileSync(path.join(REPO, 'ui/src/hooks/use-in-view.ts'), 'utf8')

let driver
const run = (script, ...args) => driver.run(script, ...args)
const invoke = (name, commandArgs) => driver.invoke(name, commandArgs)
const here = () => run('return location.pathname')
const switcherText = () => run('return document.querySelector("[aria-label=\'Switch project\']")?.innerText.trim() ?? null')
const manageForm = "form[aria-label='Project management form']"
const manageName = `${manageForm} input[placeholder='My Awesome Project']`

// Page helpers, installed after every page load.
const PAGE_HELPERS = `
window.__m = {
  field(label) {
    const l = [...document.querySelectorAll('label')].find((e) => e.textContent.trim() === label)
    return l && document.getElementById(l.htmlFor)
  },
  button(text, within = document) {
    return [...within.querySelectorAll('button')].find((b) => b.textContent.trim() === text && !b.disabled)
  },
${PRESS_IN_PAGE}
}
return true`

async function shot(name) {
  if (!shots) return
  await until('fonts', () => run('return document.fonts.status === "loaded"'))
  // On a busy machine the view's picture lags its page: let two frames be
  // drawn before taking it.
  await driver.call('POST', `${driver.session}/execute/async`, {
    script: 'const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => done(true)))',
    args: [],
  })
  await sleep(800)
  await driver.screenshot(name)
}

async function openSwitcherEntry(label) {
  await until('the project switcher', () => run('return !!document.querySelector("[aria-label=\'Switch project\']")'))
  await driver.press("[aria-label='Switch project']")
  // A press that lands while the switcher is drawn anew opens nothing: press
  // again while no menu is open. Found and pressed in one step, as a reload
  // can draw the menu anew between a look and a press.
  await until(`the switcher entry ${label}`, async () => {
    const pressed = await run(
      `const entry = [...document.querySelectorAll("[role=menuitem]")].find(e => e.textContent.trim().endsWith(arguments[0]))
       if (!entry) return false
       entry.click()
       return true`,
      label,
    )
    if (!pressed && !(await run('return !!document.querySelector("[role=menu]")'))) await driver.press("[aria-label='Switch project']")
    return pressed
  }, 20000, 500)
}

async function chooseProject(name) {
  await openSwitcherEntry(name)
  await until(`${name} active`, async () => (await switcherText())?.endsWith(name))
}

async function openManageDialog() {
  await openSwitcherEntry('Manage projects')
  await until('the manage form', () => run(`return !!document.querySelector("${manageForm}")`))
}

// Typed as a user types: the page learns of the value through "input".
const setValue = (selector, value) => driver.fill(selector, value)

async function storedItem(title) {
  const items = await invoke('get_knowledge_items', {
    userId: USER,
    limit: 50,
    offset: 0,
    filters: { knowledgeItemType: null, projectId: '', sortOrder: 'updated', filterType: 'all' },
  })
  return items.find((item) => item.title === title)
}

async function reloadSignedIn() {
  await run('location.reload()')
  await sleep(500)
  await until('the layout', () => run('return !!document.querySelector("[aria-label^=\'User menu for \']")'), 30000)
  await run(PAGE_HELPERS)
}

// What a failed step prints besides its reason.
const describeFailure = () => reportPageAndLog(() => driver?.text(), 20)
const { step, finish } = windowSteps({ describeFailure })

async function main() {
  driver = await startSignedIn(app, idpBinary, { shots })

  // Three projects, read by the switcher after the reload.
  for (const name of ['Drafts', 'Release', 'Scratch']) {
    await invoke('create_project', { request: { userId: USER, name, description: `${name} work`, tags: [] } })
  }
  const projects = Object.fromEntries((await invoke('get_projects', { userId: USER })).map((p) => [p.name, p]))
  await reloadSignedIn()

  await step('a snippet typed under one project and submitted after a switch is filed under the project active at submit', async () => {
    await chooseProject('Drafts')
    await driver.go('/items/code-snippet/create')
    await until('the create form', () => run('return !!__m.field("Title *")'), 15000)
    await driver.fillLabelled('Title *', 'Database utilities')
    await run('__m.press(document.querySelector("[role=combobox]"))')
    await until('the language list', () => run('return !!document.querySelector("[role=option]")'), 5000)
    await run('[...document.querySelectorAll("[role=option]")].find((o) => o.textContent.trim() === "C++").click()')
    await until('the editor', () => run('return !!document.querySelector("[data-slot=snippet-editor] .cm-content")'), 10000)
    await run(
      `const el = document.querySelector('[data-slot=snippet-editor] .cm-content')
       el.focus()
       document.execCommand('insertText', false, arguments[0])`,
      cppSource,
    )
    await until('the enabled submit button', () => run('return !!__m.button("Save Snippet")'), 5000)

    await chooseProject('Release')
    // The switch keeps what was typed.
    if ((await run('return __m.field("Title *").value')) !== 'Database utilities') throw new Error('the switch dropped the title')
    await shot('create-after-switch-dark')
    await run('__m.button("Save Snippet").click()')
    await until('the snippet list', async () => (await here()) === '/items/code-snippet', 10000)
    await until('the kind page lists it', () => run('return document.querySelector("main").innerText.includes("Database utilities")'), 10000)
    await shot('snippet-kind-page-dark')
    const stored = await storedItem('Database utilities')
    if (!stored) throw new Error('the snippet was not stored')
    if (stored.projectId !== projects.Release.id) {
      throw new Error(`filed under ${stored.projectId}, not Release (${projects.Release.id}); Drafts is ${projects.Drafts.id}`)
    }
    if (stored.language !== 'cpp' || !stored.content.includes('namespace')) throw new Error(`stored ${stored.language}: ${stored.content.slice(0, 80)}`)
  })

  await step('Escape inside the delete confirmation and inside the project select leaves the manage dialog open with its edits', async () => {
    await chooseProject('Scratch')
    await openManageDialog()
    await setValue(manageName, 'Scratch renamed')
    await run('__m.button("Delete Project").click()')
    await until('the confirmation', () => run('return !!document.querySelector("[role=alertdialog]")'), 5000)
    await shot('delete-confirmation-dark')
    await driver.keys(ESCAPE)
    await until('the confirmation closed', () => run('return !document.querySelector("[role=alertdialog]")'), 5000)
    // Give a wrong close time to happen before looking.
    await sleep(500)
    if (!(await run(`return !!document.querySelector("${manageForm}")`))) throw new Error(`the manage dialog closed too (keys by ${driver.keyInput})`)
    const kept = await run(`return document.querySelector("${manageName}").value`)
    if (kept !== 'Scratch renamed') throw new Error(`the name field holds "${kept}"`)

    await run('__m.press(document.querySelector("#manage-project-select"))')
    await until('the project list', () => run('return !!document.querySelector("[role=listbox]")'), 5000)
    await driver.keys(ESCAPE)
    await until('the project list closed', () => run('return !document.querySelector("[role=listbox]")'), 5000)
    await sleep(500)
    if (!(await run(`return !!document.querySelector("${manageForm}")`))) throw new Error('Escape in the select closed the manage dialog')
    if ((await run(`return document.querySelector("${manageName}").value`)) !== 'Scratch renamed') throw new Error('the edit was lost')
    await shot('manage-kept-dark')

    await run('__m.button("Update Project").click()')
    await until('the dialog closed after the update', () => run('return !document.querySelector("[role=dialog]")'), 10000)
    const names = (await invoke('get_projects', { userId: USER })).map((p) => p.name)
    if (!names.includes('Scratch renamed')) throw new Error(`stored projects: ${names}`)
  })

  await step('a note typed under a project that is then deleted is filed under no project, not the deleted one', async () => {
    await chooseProject('Drafts')
    await driver.go('/items/note/create')
    await until('the create form', () => run('return !!__m.field("Title *")'), 15000)
    await driver.fillLabelled('Title *', 'Project readme')
    await driver.fillLabelled('Content *', readmeLines)
    await until('the enabled submit button', () => run('return !!__m.button("Save Note")'), 5000)

    await openManageDialog()
    await run('__m.button("Delete Project").click()')
    await until('the confirmation', () => run('return !!document.querySelector("[role=alertdialog]")'), 5000)
    await run('__m.button("Delete Project", document.querySelector("[role=alertdialog]")).click()')
    await until('the dialogs closed', () => run('return !document.querySelector("[role=dialog], [role=alertdialog]")'), 10000)
    await until('no active project', async () => (await switcherText())?.endsWith('All Projects'))

    if ((await run('return __m.field("Content *").value')) !== readmeLines) throw new Error('the note lost its content')
    await run('__m.button("Save Note").click()')
    await until('the note list', async () => (await here()) === '/items/note', 10000)
    const stored = await storedItem('Project readme')
    if (!stored) throw new Error('the note was not stored')
    if (stored.projectId !== null) throw new Error(`filed under ${stored.projectId} (Drafts was ${projects.Drafts.id})`)
  })

  // Kinds whose views read the item differently: the common page, and the
  // runbook view, which reads it once more itself.
  const deleted = [
    {
      slug: 'code-snippet',
      nav: 'Code Snippets',
      request: { knowledgeItemType: 'codeSnippet', title: 'Viewport hook', language: 'typescript', content: inViewHook },
      shown: 'IntersectionObserver',
    },
    {
      slug: 'runbook',
      nav: 'Runbooks',
      request: {
        knowledgeItemType: 'runbook',
        title: 'Rebuild the interface',
        content: JSON.stringify({
          content: 'Rebuild the embedded interface after a change.',
          steps: [{ id: 's1', title: 'Build', content: '`cmake --build build -j 4`', order: 0, isOptional: false, dependencies: [] }],
          prerequisites: [],
          variables: [],
        }),
      },
      shown: 'Start Execution',
    },
  ]
  for (const d of deleted) {
    await step(`${d.slug}: deleting from the view leaves the page and never shows the deleted item as an error`, async () => {
      await invoke('create_knowledge_item', { request: { userId: USER, description: '', tags: [], ...d.request } })
      await chooseProject('All Projects')
      await driver.click(`button[aria-label='${d.nav}']`)
      await until('the list path', async () => (await here()) === `/items/${d.slug}`, 10000)
      // Opened from its list row, as a user does: going back leads to the list.
      await until('the row', () =>
        run(
          `const row = [...document.querySelectorAll("nav[aria-label='Knowledge items'] [data-item-id]")].find(e => e.innerText.trim() === arguments[0])
           if (!row) return false
           row.click()
           return true`,
          d.request.title,
        ), 10000)
      await until('the view', () => run('return document.body.innerText.includes(arguments[0])', d.shown), 15000)
      const viewPath = await here()

      // Every change of the page is looked at while it leaves.
      await run(`
        window.__seen = []
        const look = () => {
          const text = document.body.innerText
          for (const bad of ['Error Loading Knowledge Item', 'Runbook not found', 'The item does not exist.'])
            if (text.includes(bad) && !window.__seen.includes(bad)) window.__seen.push(bad)
        }
        window.__watch = new MutationObserver(look)
        window.__watch.observe(document.body, { subtree: true, childList: true, characterData: true })
        look()`)
      await run('__m.press(document.querySelector("[aria-label=\'More options\']"))')
      await until('the menu', () => run('return !!document.querySelector("[role=menuitem]")'), 5000)
      await run('[...document.querySelectorAll("[role=menuitem]")].find((m) => m.textContent.includes("Delete")).click()')
      await until('the confirmation', () => run('return !!document.querySelector("[role=alertdialog]")'), 5000)
      await run('__m.button("Delete", document.querySelector("[role=alertdialog]")).click()')
      await until('the view left', async () => (await here()) !== viewPath, 10000)
      // The list reloads after the page has left; keep looking until it has.
      await until('the row gone', () =>
        run(
          `return ![...document.querySelectorAll("nav[aria-label='Knowledge items'] [data-item-id]")].some(e => e.innerText.trim() === arguments[0])`,
          d.request.title,
        ), 10000)
      await sleep(500)
      const seen = await run('window.__watch.disconnect(); return window.__seen')
      if (seen.length > 0) throw new Error(`shown while leaving: ${seen.join(', ')}`)
      if ((await here()) !== `/items/${d.slug}`) throw new Error(`went to ${await here()}`)
      if (await storedItem(d.request.title)) throw new Error('the item is still stored')
    })
  }

  await driver.endSession().catch(() => undefined)
}

await finish(main)
