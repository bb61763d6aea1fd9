#!/usr/bin/env node
// Designs, OpenAPI specifications, the context panels and the account pages
// in the real window, against the native side. Run inside scripts/headless-env:
//
//   scripts/headless-env node ui/e2e/designs-openapi.e2e.mjs \
//       --app build/quillvane --idp build/qv_dev_idp [--screenshots DIR]
//       [--theme light] [--large-specification 1]
//
// Prints "N passed, N failed" and "# timing" lines: the time to open a stored
// design, and with --large-specification a pasted specification of 1 MB.
import { writeFileSync } from 'node:fs'
import path from 'node:path'
import { setTimeout as sleep } from 'node:timers/promises'
import { DEV_USER, findItem as findItemOf, installFakeBrowser, requireHeadlessEnv, signIn, startIdp } from './signed-in.mjs'
import { CTRL, ESCAPE, startDriver, until, windowTestArgs, windowSteps } from './webdriver.mjs'

const { app, idpBinary, shots, ...options } = windowTestArgs()
const largeSpecificationRun = 'large-specification' in options
const theme = options.theme === 'light' ? 'light' : 'dark'
const USER = DEV_USER

requireHeadlessEnv()
const dataDir = path.join(process.env.XDG_DATA_HOME, 'com.quillvane.app')

let driver
const text = () => driver.text()
const invoke = (name, commandArgs = {}) => driver.invoke(name, commandArgs)
const settled = () => driver.run('return document.fonts.status === "loaded"')

// Screenshots in the theme the run was started with (--theme light|dark):
// the theme is the interface's stored choice, read once as the page starts, so
// every part of the window (the reference viewer too) follows it.
async function shot(name) {
  await sleep(500)
  await driver.screenshot(`${name}-${theme}`)
}

const findItem = (kind, title) => findItemOf(driver, title, { knowledgeItemType: kind })

// Counts policy refusals and resource requests that leave the program.
const watchOutside = () =>
  driver.run(`window.__refused = []; document.addEventListener('securitypolicyviolation', e => window.__refused.push(e.blockedURI)); return true`)
const outsideRequests = () =>
  driver.run(
    `return [...(window.__refused || []), ...performance.getEntriesByType('resource').map(e => e.name).filter(n => !/^(quillvane|data|blob):/.test(n))]`,
  )

// What a failed step prints besides its reason.
async function describeFailure() {
  const page = await driver?.run('return document.body.innerText').catch(() => null)
  if (page) console.log(`# page text: ${page.replace(/\s+/g, ' ').slice(0, 500)}`)
}
const { step, finish } = windowSteps({ describeFailure })

const DRAWING = {
  type: 'excalidraw',
  version: 2,
  source: 'Quillvane',
  elements: [
    {
      id: 'box-1', type: 'rectangle', x: 100, y: 100, width: 320, height: 160, angle: 0, strokeColor: '#1971c2',
      backgroundColor: '#a5d8ff', fillStyle: 'solid', strokeWidth: 2, strokeStyle: 'solid', roughness: 1, opacity: 100,
      groupIds: [], frameId: null, roundness: null, seed: 7, version: 1, versionNonce: 1, isDeleted: false,
      boundElements: null, updated: 1, link: null, locked: false,
    },
  ],
  appState: { collaborators: {}, viewBackgroundColor: '#ffffff' },
  files: {},
}

const SMALL_SPEC = `openapi: 3.0.3
info:
  title: Pet Store
  version: "1.0"
paths:
  /pets:
    get:
      summary: List all pets
      operationId: listPets
      responses:
        '200':
          description: The pets
  /pets/{id}:
    get:
      summary: Show one pet
      operationId: showPet
      parameters:
        - name: id
          in: path
          required: true
          schema: { type: string }
      responses:
        '200':
          description: The pet
`

/** A YAML specification of about `bytes`: read operations with long descriptions. */
function largeSpecification(bytes) {
  const lines = ['openapi: 3.0.3', 'info:', '  title: Large Inventory', '  version: "1.0"', 'paths:']
  const prose = 'Returns the stored record with every field the inventory keeps for it, as the last import left it. '.repeat(9)
  let size = lines.join('\n').length
  let count = 0
  while (size < bytes) {
    count++
    const path = [
      `  /records/group-${count}/{id}:`,
      '    get:',
      `      summary: Read record group ${count}`,
      `      operationId: readRecordGroup${count}`,
      `      description: ${prose}`,
      '      parameters:',
      '        - name: id',
      '          in: path',
      '          required: true',
      '          schema: { type: string }',
      '      responses:',
      "        '200':",
      '          description: The record',
    ]
    size += path.join('\n').length + 1
    lines.push(...path)
  }
  return { text: lines.join('\n') + '\n', count }
}

async function main() {
  const ca = await startIdp(idpBinary)
  installFakeBrowser(ca)
  driver = await startDriver(app, { env: { QUILLVANE_EXTRA_CA_FILE: ca }, shots })
  await driver.newSession()
  await until('the sign-in screen', async () => (await text()).includes('Welcome Back'))
  if (theme !== 'dark') {
    await driver.run('localStorage.setItem("vite-ui-theme", arguments[0]); location.reload()', theme)
    await until('the sign-in screen in its theme', () =>
      driver.run('return document.documentElement.classList.contains(arguments[0]) && document.body.innerText.includes("Welcome Back")', theme),
    )
  }
  await signIn(driver)
  await until('fonts', settled)

  await step('the context sidebar shows its three panels', async () => {
    await driver.keys(CTRL, 'b')
    await sleep(800)
    await until('the assistant panel', () => driver.run('return !!document.querySelector("[data-testid=assistant-panel]")'), 10000)
    await until('the sample follow-up', async () => (await text()).includes('Pick "Code Snippets"'), 5000)
    await shot('context-assistant')
    await driver.clickText('[role=tab]', 'History')
    await until('the history panel', async () => (await text()).includes('Debouncing a search input'))
    await shot('context-history')
    await driver.clickText('[role=tab]', 'Activity')
    await until('the activity panel', async () => (await text()).includes('useDebounce hook'))
    await shot('context-activity')
    await driver.keys(CTRL, 'b')
  })

  await step('the account and settings pages open', async () => {
    await driver.go('/account')
    await until('the account page', async () => (await text()).includes('Manage your account details and subscription'))
    await shot('account')
    await driver.go('/settings')
    await until('the settings page', async () => (await text()).includes('Manage your account settings and preferences'))
    await shot('settings')
  })

  await step('a pasted OpenAPI document shows its operations, with nothing fetched from outside', async () => {
    await watchOutside()
    await driver.go('/items/openapi/create')
    await until('the OpenAPI form', () => driver.run('return !!document.querySelector("[data-testid=openapi-form]")'), 10000)
    await driver.fill('input[placeholder="Enter a title for your OpenAPI specification"]', 'Pet Store')
    await driver.fill('textarea[placeholder="Paste your OpenAPI YAML here"]', SMALL_SPEC)
    await shot('openapi-create')
    await until('the save button', () =>
      driver.run('return [...document.querySelectorAll("button")].some(b => b.textContent.trim() === "Save OpenAPI Specification" && !b.disabled)'),
    )
    await driver.clickText('button', 'Save OpenAPI Specification')
    await until('the OpenAPI list', () => driver.run('return location.pathname === "/items/openapi"'), 10000)
    const item = await until('the stored item', () => findItem('openapi', 'Pet Store'))
    await driver.go(`/items/openapi/${item.id}`)
    await until('the operations', async () => {
      const t = await text()
      return t.includes('List all pets') && t.includes('Show one pet')
    }, 20000)
    const before = await driver.run('return history.state')
    if (!before || before.idx === undefined) throw new Error(`the router state is ${JSON.stringify(before)}`)
    if ((await text()).includes('quillvane://localhost')) throw new Error('the viewer offers quillvane://localhost as a server')
    // Choosing a section in the viewer's own sidebar writes the address bar.
    await driver.run(`const link = [...document.querySelectorAll('.scalar-app a, .scalar-app button')].find(e => e.textContent.trim() === 'Show one pet'); link && link.click()`)
    await sleep(500)
    const after = await driver.run('return history.state')
    if (!after || after.idx !== before.idx || after.key !== before.key) throw new Error(`router state became ${JSON.stringify(after)}`)
    await shot('openapi-view')
    await driver.keys(CTRL, 'k')
    await until('the palette', () => driver.run('return !!document.querySelector("[cmdk-input]")'), 5000)
    await driver.keys(ESCAPE)
    const outside = await outsideRequests()
    if (outside.length > 0) throw new Error(`requests left the program: ${outside.join(', ')}`)
    // The viewer's styles stay inside it.
    const bodyBg = await driver.run('return getComputedStyle(document.body).backgroundColor')
    await driver.go('/settings')
    await until('the settings page', async () => (await text()).includes('Manage your account settings'))
    const bodyBgAfter = await driver.run('return getComputedStyle(document.body).backgroundColor')
    if (bodyBg !== bodyBgAfter) throw new Error(`the page background changed: ${bodyBg} → ${bodyBgAfter}`)
  })

  // A specification over 64 KB reaches the viewer in parts, read by it from
  // an address the page answers: the first part shows, the picker leads to
  // the last one, and its last group opens from the sidebar. With
  // --large-specification the same path runs with 1 MB and prints its
  // timing (opening it on a loaded machine takes a while).
  await step(`a pasted specification of ${largeSpecificationRun ? '1 MB' : '96 KB'} opens in parts, the page answering, and its last operation is reached through the picker`,
    async () => {
      const { text: large, count } = largeSpecification((largeSpecificationRun ? 1024 : 96) * 1024)
      await driver.go('/items/openapi/create')
      await until('the OpenAPI form', () => driver.run('return !!document.querySelector("[data-testid=openapi-form]")'), 10000)
      await driver.fill('input[placeholder="Enter a title for your OpenAPI specification"]', 'Large Inventory')
      await driver.fill('textarea[placeholder="Paste your OpenAPI YAML here"]', large)
      await until('the save button', () =>
        driver.run('return [...document.querySelectorAll("button")].some(b => b.textContent.trim() === "Save OpenAPI Specification" && !b.disabled)'),
      20000)
      await driver.clickText('button', 'Save OpenAPI Specification')
      await until('the OpenAPI list', () => driver.run('return location.pathname === "/items/openapi"'), 20000)
      const item = await until('the stored item', () => findItem('openapi', 'Large Inventory'))
      await driver.go('/settings')
      await until('the settings page', async () => (await text()).includes('Manage your account settings'))
      const started = Date.now()
      await driver.go(`/items/openapi/${item.id}`)
      // The first part is on show, its first group open with its first
      // operation; the document picker names the part.
      const lastPart = new RegExp(`^Operations \\(\\d+–${count}\\)$`)
      await until('the first operation in the first part', async () => {
        const t = await text()
        return t.includes('Read record group 1\n') && /Operations \(1–\d+\)/.test(t) &&
          driver.run('return !!document.querySelector(".scalar-app .document-selector button")')
      }, 120000, 100)
      const listed = Date.now() - started
      // A page still busy rendering answers neither the bridge nor the keys.
      const answers = (what, probe) =>
        Promise.race([probe(), sleep(15000).then(() => { throw new Error(`the page did not answer ${what} within 15 s`) })])
      await answers('a bridge call', () => findItem('openapi', 'Large Inventory'))
      const answering = Date.now() - started
      await shot('openapi-large')
      // The document names no server: the viewer must not offer the program's own address.
      const internal = await driver.run('return document.querySelector(".scalar-app").innerText.includes("quillvane:")')
      if (internal) throw new Error('the viewer offers the program\'s internal address as a server')
      await answers('the palette shortcut', async () => {
        await driver.keys(CTRL, 'k')
        await until('the palette', () => driver.run('return !!document.querySelector("[cmdk-input]")'), 15000)
        await driver.keys(ESCAPE)
      })
      // The last part, picked in the document picker, then its last group
      // opened from the sidebar, shows the last operation.
      const opened = Date.now()
      await driver.run('document.querySelector(".scalar-app .document-selector button").click()')
      await until('the last part in the picker', () =>
        driver.run(
          `const option = [...document.querySelectorAll('[role=option]')].find(e => new RegExp(arguments[0]).test(e.textContent.trim()))
           if (option) option.click()
           return !!option`,
          lastPart.source,
        ), 20000)
      await until('the last part on show', () =>
        driver.run('return new RegExp(arguments[0]).test(document.querySelector(".scalar-app .document-selector button").textContent.trim())', lastPart.source),
      60000)
      await until('the last group in the sidebar', () =>
        driver.run(
          `const label = [...document.querySelectorAll('.scalar-app nav *, .scalar-app [role=navigation] *')]
             .filter(e => !e.closest('.document-selector') && new RegExp(arguments[0]).test(e.textContent.trim())).pop()
           if (label) (label.closest('button, a') ?? label).click()
           return !!label`,
          lastPart.source,
        ), 60000)
      await until('the last operation', async () => (await text()).includes(`Read record group ${count}`), 120000, 100)
      const lastShown = Date.now() - opened
      console.log(
        `# timing: specification of ${large.length} bytes (${count} operations) listed in ${listed} ms, page answering after ${answering} ms, last part and group opened in ${lastShown} ms`,
      )
      await driver.go('/settings')
      await until('the settings page', async () => (await text()).includes('Manage your account settings'), 60000)
    })

  await step('a stored drawing shows in its view, and the create page shows the canvas', async () => {
    const file = path.join(dataDir, 'board.excalidraw')
    writeFileSync(file, JSON.stringify(DRAWING))
    const fileId = await invoke('add_file', { request: { filePath: file, originalName: 'board.excalidraw' } })
    await invoke('create_knowledge_item', {
      request: { userId: USER, knowledgeItemType: 'design', title: 'Board', description: 'A stored drawing', fileId, content: '', tags: [] },
    })
    const item = await until('the filed design', () => findItem('design', 'Board'))
    await driver.go('/settings')
    const started = Date.now()
    await driver.go(`/items/design/${item.id}`)
    // Opened when its strokes are on the canvas: pixels that differ from the corner.
    await until('the drawing', () =>
      driver.run(`const c = document.querySelector('[data-testid=design-viewer] .excalidraw__canvas.static')
        if (!c || c.width === 0) return false
        const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data
        for (let i = 0; i < d.length; i += 4) if (Math.abs(d[i] - d[0]) + Math.abs(d[i + 1] - d[1]) + Math.abs(d[i + 2] - d[2]) > 60) return true
        return false`), 30000, 50)
    console.log(`# timing: design opened in ${Date.now() - started} ms (its drawing on the canvas)`)
    await shot('design-view')
    await driver.go('/items/design/create')
    await until('the canvas', () => driver.run('return !!document.querySelector("[data-testid=design-canvas-editor] canvas")'), 30000)
    await shot('design-create')
  })

  // Pixels of the viewer's canvas by the colour they are closest to: red,
  // green or blue (shapes are filled with one of them; the dark theme's
  // inversion keeps the hue), or other.
  const viewerColours = () =>
    driver.run(`const c = document.querySelector('[data-testid=design-viewer] .excalidraw__canvas.static')
      const n = { red: 0, green: 0, blue: 0, width: c ? c.width : 0 }
      if (!c || c.width === 0) return n
      const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data
      for (let i = 0; i < d.length; i += 4) {
        const [r, g, b] = [d[i], d[i + 1], d[i + 2]]
        if (r > g + 80 && r > b + 80) n.red++
        else if (g > r + 60 && g > b + 30) n.green++
        else if (b > r + 80 && b > g + 30) n.blue++
      }
      return n`)

  await step('each design shows its own drawing, opened one after another and again', async () => {
    const box = (id, x, y, colour) => ({ ...DRAWING.elements[0], id, x, y, width: 300, height: 200, strokeColor: colour, backgroundColor: colour, seed: x + y })
    const designs = {}
    for (const [title, colour] of [['Red board', '#e03131'], ['Blue board', '#1971c2']]) {
      const file = path.join(dataDir, `${colour.slice(1)}.excalidraw`)
      writeFileSync(file, JSON.stringify({ ...DRAWING, elements: [box(`${colour}-1`, 0, 0, colour), box(`${colour}-2`, 500, 300, colour)] }))
      const fileId = await invoke('add_file', { request: { filePath: file, originalName: path.basename(file) } })
      await invoke('create_knowledge_item', {
        request: { userId: USER, knowledgeItemType: 'design', title, description: '', fileId, content: '', tags: [] },
      })
      designs[title] = (await until(`the design ${title}`, () => findItem('design', title))).id
    }
    const shows = async (title, own, other) => {
      await driver.go(`/items/design/${designs[title]}`)
      await until(`${title} with its own drawing`, async () => {
        const n = await viewerColours()
        return (await text()).includes(title) && n[own] > 500 && n[other] === 0
      }, 30000, 100)
    }
    await shows('Red board', 'red', 'blue')
    await shows('Blue board', 'blue', 'red')
    await shows('Red board', 'red', 'blue')
  })

  await step('a drawing far wider and taller than its view opens with the whole scene in sight', async () => {
    // Shapes at the scene's corners, 4000 by 2400 pixels apart: a view that
    // does not fit the scene shows at most one corner.
    const shape = (id, x, y, colour) => ({ ...DRAWING.elements[0], id, x, y, width: 400, height: 300, strokeColor: colour, backgroundColor: colour, seed: x + y + 1 })
    const scene = {
      ...DRAWING,
      elements: [
        shape('top-left', 0, 0, '#e03131'),
        shape('top-right', 4000, 0, '#2f9e44'),
        shape('bottom-left', 0, 2400, '#1971c2'),
        shape('bottom-right', 4000, 2400, '#e03131'),
        { ...shape('middle', 2000, 1200, '#2f9e44'), type: 'ellipse' },
      ],
      appState: { ...DRAWING.appState, zoom: { value: 1 }, scrollX: 0, scrollY: 0 },
    }
    const file = path.join(dataDir, 'spread.excalidraw')
    writeFileSync(file, JSON.stringify(scene))
    const fileId = await invoke('add_file', { request: { filePath: file, originalName: 'spread.excalidraw' } })
    await invoke('create_knowledge_item', {
      request: { userId: USER, knowledgeItemType: 'design', title: 'Spread board', description: '', fileId, content: '', tags: [] },
    })
    const item = await until('the spread design', () => findItem('design', 'Spread board'))
    await driver.go(`/items/design/${item.id}`)
    // Each corner's colour in its own quarter of the view.
    await until('all four corners in the view', () =>
      driver.run(`const c = document.querySelector('[data-testid=design-viewer] .excalidraw__canvas.static')
        if (!c || c.width === 0) return false
        const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data
        const seen = new Set()
        for (let y = 0; y < c.height; y += 2)
          for (let x = 0; x < c.width; x += 2) {
            const i = (y * c.width + x) * 4
            const [r, g, b] = [d[i], d[i + 1], d[i + 2]]
            const colour = r > g + 80 && r > b + 80 ? 'red' : g > r + 60 && g > b + 30 ? 'green' : b > r + 80 && b > g + 30 ? 'blue' : null
            if (colour) seen.add((y < c.height / 2 ? 'top-' : 'bottom-') + (x < c.width / 2 ? 'left-' : 'right-') + colour)
          }
        return ['top-left-red', 'top-right-green', 'bottom-left-blue', 'bottom-right-red'].every((k) => seen.has(k))`),
      30000, 200)
    await shot('design-view-spread')
  })

  await driver.endSession().catch(() => undefined)
}

await finish(main)
