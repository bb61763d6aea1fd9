#!/usr/bin/env node
// The library browser and projects in the real window, against the native
// side: two projects made in the create modal, items that follow the active
// project and the filters, a list of 45 items scrolled through its pages,
// and a rename and a delete of the active project. Run inside
// scripts/headless-env:
//
//   scripts/headless-env node ui/e2e/library.e2e.mjs \
//       --app build/quillvane --idp build/qv_dev_idp [--screenshots DIR]
//
// Prints "N passed, N failed".
import { readFileSync } from 'node:fs'
import path from 'node:path'
import { setTimeout as sleep } from 'node:timers/promises'
import { DEV_USER, requireHeadlessEnv, reportPageAndLog, startSignedIn } from './signed-in.mjs'
import { until, windowTestArgs, windowSteps } from './webdriver.mjs'

const { app, idpBinary, shots } = windowTestArgs()
const USER = DEV_USER

requireHeadlessEnv()

let driver
const text = () => driver.text()
const invoke = (name, commandArgs) => driver.invoke(name, commandArgs)
const dialogOpen = () => driver.run('return !!document.querySelector("[role=dialog]")')
const switcherText = () => driver.run('return document.querySelector("[aria-label=\'Switch project\']")?.innerText.trim() ?? null')
const rowTitles = () =>
  driver.run('return [...document.querySelectorAll("nav[aria-label=\'Knowledge items\'] [data-item-id]")].map(e => e.innerText.trim())')
const settled = () => driver.run('return document.fonts.status === "loaded"')

async function picture(name) {
  if (!shots) return
  await until('fonts', settled)
  await sleep(300)
  await driver.screenshot(`${name}-dark`)
  // The theme class switches at once; no reload, so nothing in memory is lost.
  await driver.run('document.documentElement.classList.replace("dark", "light")')
  await sleep(300)
  await driver.screenshot(`${name}-light`)
  await driver.run('document.documentElement.classList.replace("light", "dark")')
}

async function openSwitcherEntry(label) {
  // The switcher is a spinner until the projects have loaded.
  await until('the project switcher', () => driver.run('return !!document.querySelector("[aria-label=\'Switch project\']")'))
  await driver.press("[aria-label='Switch project']")
  // A press that lands while the switcher is being drawn anew (a list reload
  // after a change) opens nothing: press again while no menu is open.
  // The entry is found and pressed in one step: a list reload can draw the
  // menu anew between a separate look and press.
  await until(`the switcher entry ${label}`, async () => {
    const pressed = await driver.run(
      `const entry = [...document.querySelectorAll("[role=menuitem]")].find(e => e.textContent.trim().endsWith(arguments[0]))
       if (!entry) return false
       entry.click()
       return true`,
      label,
    )
    if (!pressed && !(await driver.run('return !!document.querySelector("[role=menu]")')))
      await driver.press("[aria-label='Switch project']")
    return pressed
  }, 20000, 500)
}

async function createProject(name, shotName) {
  await openSwitcherEntry('Add project')
  await until('the create modal', dialogOpen)
  await driver.fill('input[placeholder="My Awesome Project"]', name)
  if (shotName) await picture(shotName)
  await driver.clickText('button', 'Create Project')
  await until('the modal to close after the answer', async () => !(await dialogOpen()), 10000)
}

async function chooseProject(name) {
  await openSwitcherEntry(name)
  await until(`${name} active`, async () => (await switcherText())?.endsWith(name))
}

// Items made within one second share their creation time, so their order is
// not compared, only which items show.
const listFollows = async (what, expected) =>
  until(what, async () => JSON.stringify((await rowTitles()).sort()) === JSON.stringify([...expected].sort()), 10000)

const item = (title, kind, projectId, extra = {}) => ({
  request: { userId: USER, knowledgeItemType: kind, title, content: `${title} body`, projectId, tags: [], ...extra },
})

function offsetsRequested() {
  const log = readFileSync(path.join(process.env.XDG_STATE_HOME, 'com.quillvane.app', 'Quillvane.log'), 'utf8')
  return [...log.matchAll(/find many knowledge_items for user: .* with limit: Some\(20\), offset: Some\((\d+)\)/g)].map((m) => Number(m[1]))
}

// What a failed step prints besides its reason.
const describeFailure = () => reportPageAndLog(text, 25)
const { step, finish } = windowSteps({ describeFailure })

async function main() {
  driver = await startSignedIn(app, idpBinary, { shots })

  let alpha
  let beta
  await step('two projects made in the create modal are listed under the ids the native side gave them', async () => {
    await createProject('Alpha', 'create-modal')
    await createProject('Beta')
    const stored = await invoke('get_projects', { userId: USER })
    alpha = stored.find((p) => p.name === 'Alpha')
    beta = stored.find((p) => p.name === 'Beta')
    if (!alpha || !beta) throw new Error(`stored projects: ${JSON.stringify(stored)}`)
  })

  await step('the list follows the active project and the filters', async () => {
    await invoke('create_knowledge_item', item('Alpha note', 'note', alpha.id))
    await invoke('create_knowledge_item', item('Alpha snippet', 'codeSnippet', alpha.id, { language: 'python' }))
    await invoke('create_knowledge_item', item('Beta note', 'note', beta.id, { tags: ['ops'] }))
    await chooseProject('Alpha')
    await listFollows('Alpha items', ['Alpha snippet', 'Alpha note'])
    await chooseProject('Beta')
    await listFollows('Beta items', ['Beta note'])
    await picture('sidebar-items')

    await chooseProject('All Projects')
    await driver.click("button[aria-label='Notes']")
    await listFollows('notes of all projects', ['Beta note', 'Alpha note'])
    // A tag narrows the list; "Clear all filters" brings every note back.
    await driver.clickText('button', 'Filters & Sort')
    await until('the panel', () => driver.run('return !!document.querySelector("input[placeholder=\'Add tags (press Enter)\']")'))
    await driver.fill("input[placeholder='Add tags (press Enter)']", 'ops')
    await driver.run(
      'document.querySelector("input[placeholder=\'Add tags (press Enter)\']").dispatchEvent(new KeyboardEvent("keydown", { key: "Enter", bubbles: true, cancelable: true }))',
    )
    await listFollows('notes tagged ops', ['Beta note'])
    await picture('filters-panel')
    await driver.clickText('button', 'Clear all filters')
    await listFollows('every note again', ['Beta note', 'Alpha note'])
    await driver.click("button[aria-label='Knowledge Hub']")
  })

  await step('a list of 45 items is read in pages at offsets 0, 20 and 40 while it scrolls', async () => {
    for (let i = 0; i < 45; i++) await invoke('create_knowledge_item', item(`Link ${String(i).padStart(2, '0')}`, 'link', null, { url: `https://example.com/${i}` }))
    const before = offsetsRequested().length
    await driver.click("button[aria-label='Links']")
    // A tall panel may already show the marker and ask for the second page.
    await until('the first page', async () => (await rowTitles()).length >= 20, 10000)
    for (let round = 0; round < 10 && (await rowTitles()).length < 45; round++) {
      await driver.run('const p = document.querySelector("[data-slot=item-list-place]"); p.scrollTop = p.scrollHeight')
      await sleep(400)
    }
    const rows = await rowTitles()
    if (rows.length !== 45 || new Set(rows).size !== 45) throw new Error(`${rows.length} rows (${new Set(rows).size} different)`)
    const offsets = offsetsRequested().slice(before)
    for (const offset of [0, 20, 40]) if (!offsets.includes(offset)) throw new Error(`offsets requested: ${offsets}`)
  })

  await step('renaming the active project shows the new name; deleting it clears it', async () => {
    await chooseProject('Alpha')
    await openSwitcherEntry('Manage projects')
    await until('the manage modal', () => driver.run('return !!document.querySelector("form[aria-label=\'Project management form\']")'))
    await driver.fill("form[aria-label='Project management form'] input[placeholder='My Awesome Project']", 'Alpha Renamed')
    await picture('manage-modal')
    await driver.clickText('button', 'Update Project')
    await until('the modal to close', async () => !(await dialogOpen()), 10000)
    await until('the new name', async () => (await switcherText())?.endsWith('Alpha Renamed'))

    await openSwitcherEntry('Manage projects')
    await until('the manage modal', () => driver.run('return !!document.querySelector("form[aria-label=\'Project management form\']")'))
    await driver.clickText('button', 'Delete Project')
    await until('the confirmation', () => driver.run('return !!document.querySelector("[role=alertdialog]")'))
    await driver.clickText('[role=alertdialog] button', 'Delete Project')
    await until('the modals to close', () => driver.run('return !document.querySelector("[role=dialog], [role=alertdialog]")'), 10000)
    await until('no active project', async () => (await switcherText())?.endsWith('All Projects'))
    const stored = await invoke('get_projects', { userId: USER })
    if (stored.some((p) => p.id === alpha.id)) throw new Error('the project is still stored')
  })

  await driver.endSession().catch(() => undefined)
}

await finish(main)
