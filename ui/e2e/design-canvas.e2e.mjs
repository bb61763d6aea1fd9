#!/usr/bin/env node
// The drawing canvas in the real window, against the native side: draw a
// scene far wider than 1920 px, export it as PNG to a picked path, save it as
// a drawing file to a picked path, change the drawing and save it again, file
// it as a design, then quit, start the program again on the same data folder
// and see the last drawing in its view.
// Run inside scripts/headless-env (the file choosers are answered with
// xdotool on its X server):
//
//   scripts/headless-env node ui/e2e/design-canvas.e2e.mjs \
//       --app build/quillvane --idp build/qv_dev_idp [--screenshots DIR]
import { existsSync, mkdirSync, readFileSync } from 'node:fs'
import path from 'node:path'
import { setTimeout as sleep } from 'node:timers/promises'
import { readPng } from './png.mjs'
import { DEV_USER, findItem, installFakeBrowser, requireHeadlessEnv, signIn, startIdp, userMenuLabel } from './signed-in.mjs'
import { answerDialog, startDriver, until, windowTestArgs, windowSteps } from './webdriver.mjs'

const { app, idpBinary, shots } = windowTestArgs()
requireHeadlessEnv()
const home = process.env.HOME
const pngPath = path.join(home, 'exports', 'wide scene.png')
const drawingPath = path.join(home, 'designs', 'wide-board.excalidraw')
const redrawnPath = path.join(home, 'designs', 'wide-board-2.excalidraw')
mkdirSync(path.dirname(pngPath), { recursive: true })
mkdirSync(path.dirname(drawingPath), { recursive: true })

const CANVAS = '[data-testid=design-canvas] .excalidraw__canvas.interactive'
let driver
const text = () => driver.text()
// Pixels of a canvas element that differ from its top-left corner.
const drawnPixels = (css) =>
  driver.run(
    `const c = document.querySelector(arguments[0])
     if (!c || c.width === 0) return 0
     const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data
     let n = 0
     for (let i = 0; i < d.length; i += 4) if (Math.abs(d[i] - d[0]) + Math.abs(d[i + 1] - d[1]) + Math.abs(d[i + 2] - d[2]) > 60) n++
     return n`,
    css,
  )

// What a failed step prints besides its reason.
async function describeFailure() {
  const page = await driver?.run('return document.body.innerText').catch(() => null)
  if (page) console.log(`# page text: ${page.replace(/\s+/g, ' ').slice(0, 500)}`)
}
const { step, finish } = windowSteps({ describeFailure })

async function startSignedIn() {
  await driver.newSession()
  const state = await until('the first screen', async () => ((await userMenuLabel(driver)) ? 'in' : (await text()).includes('Welcome Back') ? 'out' : null), 30000)
  if (state === 'out') await signIn(driver)
}

/** The drawing elements' bounds, as the drawing library stores them. */
function sceneBounds(elements) {
  const live = elements.filter((e) => !e.isDeleted)
  const xs = live.flatMap((e) => [e.x, e.x + e.width])
  const ys = live.flatMap((e) => [e.y, e.y + e.height])
  return { width: Math.max(...xs) - Math.min(...xs), height: Math.max(...ys) - Math.min(...ys) }
}

/** The box of a picture's pixels that differ from its corner. */
function contentBox(picture) {
  const bg = picture.pixel(0, 0)
  const box = { left: Infinity, right: -1, top: Infinity, bottom: -1 }
  for (let y = 0; y < picture.height; y++)
    for (let x = 0; x < picture.width; x++) {
      const p = picture.pixel(x, y)
      if (Math.abs(p[0] - bg[0]) + Math.abs(p[1] - bg[1]) + Math.abs(p[2] - bg[2]) > 60) {
        box.left = Math.min(box.left, x)
        box.right = Math.max(box.right, x)
        box.top = Math.min(box.top, y)
        box.bottom = Math.max(box.bottom, y)
      }
    }
  return box
}

async function main() {
  const ca = await startIdp(idpBinary)
  installFakeBrowser(ca)
  driver = await startDriver(app, { env: { QUILLVANE_EXTRA_CA_FILE: ca }, shots })
  await startSignedIn()
  let drawing

  await step('two rectangles drawn with the pointer, far apart, are on the canvas', async () => {
    await driver.go('/items/design/create')
    await until('the canvas', () => driver.run('return !!document.querySelector(arguments[0])', CANVAS), 30000)
    // At the smallest zoom the view spans some 8000 scene pixels.
    for (let i = 0; i < 9; i++) await driver.click('[data-testid=design-canvas] .zoom-out-button')
    await until('the smallest zoom', async () => (await text()).includes('10%'), 5000)
    for (const [from, to] of [
      [[240, 120], [320, 220]],
      [[700, 260], [790, 380]],
    ]) {
      await driver.click('[data-testid=toolbar-rectangle]')
      await driver.drag(CANVAS, from, to)
      await sleep(300)
    }
    await until('the strokes on the canvas', async () => (await drawnPixels('[data-testid=design-canvas] .excalidraw__canvas.static')) > 100, 5000)
    await driver.screenshot('canvas-drawn')
  })

  await step('the PNG export goes to the picked path: 1920×1080, the whole scene scaled in', async () => {
    await driver.run('window.__downloads = []; window.addEventListener("quillvane-download", (e) => window.__downloads.push(e.detail)); return true')
    await driver.clickText('button', 'PNG')
    await answerDialog('Save As', pngPath)
    const report = await until('the download report', () => driver.run('return window.__downloads[0]'), 15000)
    if (report.state !== 'saved' || report.path !== pngPath) throw new Error(`the export reported ${JSON.stringify(report)}`)
    await until('the toast saying where', async () => (await text()).includes(pngPath), 5000)
    const picture = readPng(readFileSync(pngPath))
    if (picture.width !== 1920 || picture.height !== 1080) throw new Error(`the picture is ${picture.width}×${picture.height}`)
    // The scene is far wider than 16:9: scaled to the picture's width, its two
    // rectangles reach (within the padding) both side edges.
    const box = contentBox(picture)
    if (box.left > 40 || box.right < 1920 - 40) throw new Error(`the scene spans x ${box.left}..${box.right} of 1920`)
    picture.box = box
    drawing = picture
  })

  await step('"Save Design" then "Save Excalidraw Design" writes a drawing document to the picked path', async () => {
    await driver.clickText('button', 'Save Design')
    await until('the details tab', () => driver.run('return document.querySelector("[role=tab][aria-selected=true]")?.textContent.trim() === "Details"'), 5000)
    // Every tab of the create page stays mounted: act on the one shown.
    const shown = '[role=tabpanel]:not([hidden])'
    await driver.fill(`${shown} input[placeholder="Enter a title for your design"]`, 'Wide board')
    await driver.clickText('button', 'Save Excalidraw Design')
    await answerDialog('Save Excalidraw Design', drawingPath)
    await until('the file card', () => driver.run('return !!document.querySelector("[data-testid=design-file-card]")'), 15000)
    const saved = JSON.parse(readFileSync(drawingPath, 'utf8'))
    if (saved.type !== 'excalidraw' || !Array.isArray(saved.elements) || typeof saved.appState !== 'object')
      throw new Error(`not a drawing document: ${JSON.stringify(saved).slice(0, 200)}`)
    const rectangles = saved.elements.filter((e) => e.type === 'rectangle' && !e.isDeleted)
    if (rectangles.length !== 2) throw new Error(`the file holds ${JSON.stringify(saved.elements.map((e) => [e.type, e.isDeleted]))}`)
    if (drawing?.box) {
      // The picture shows the scene whole: its drawn box has the scene's shape.
      const scene = sceneBounds(saved.elements)
      const pictured = (drawing.box.right - drawing.box.left + 1) / (drawing.box.bottom - drawing.box.top + 1)
      const expected = scene.width / scene.height
      if (Math.abs(pictured / expected - 1) > 0.08) throw new Error(`the picture's scene is ${pictured.toFixed(2)}:1, the scene ${expected.toFixed(2)}:1`)
    }
  })

  let firstFileId
  await step('a drawing changed after it was saved to a file is saved again, and the design is filed with the last one', async () => {
    const shown = '[role=tabpanel]:not([hidden])'
    firstFileId = await driver.run(`return document.querySelector('[data-testid=design-file-card]').textContent.match(/File ID: ([0-9a-f-]{36})/)[1]`)
    await driver.clickText('[role=tab]', 'Create Design')
    await until('the canvas again', () => driver.run('return !!document.querySelector(arguments[0])', CANVAS), 5000)
    await driver.click('[data-testid=toolbar-rectangle]')
    await driver.drag(CANVAS, [460, 140], [540, 240])
    await sleep(300)
    await driver.clickText('button', 'Save Design')
    await until('the details tab', () => driver.run('return document.querySelector("[role=tab][aria-selected=true]")?.textContent.trim() === "Details"'), 5000)
    // The file saved from the earlier drawing is gone: the form offers the save again.
    await until('the offer to save again', async () => (await text()).includes('The drawing changed after it was saved to a file'), 5000)
    if (await driver.run('return !!document.querySelector("[data-testid=design-file-card]")')) throw new Error('the earlier file is still chosen')
    if (await driver.run('return document.querySelector(arguments[0])?.disabled !== true', `${shown} button[type=submit]`))
      throw new Error('the design can be filed without the new drawing')
    await until('the earlier stored file removed', async () => (await driver.invoke('get_file', { fileId: firstFileId })) === null, 10000)
    await driver.clickText('button', 'Save Excalidraw Design')
    await answerDialog('Save Excalidraw Design', redrawnPath)
    await until('the file card', () => driver.run('return !!document.querySelector("[data-testid=design-file-card]")'), 15000)
    const saved = JSON.parse(readFileSync(redrawnPath, 'utf8'))
    const rectangles = saved.elements.filter((e) => e.type === 'rectangle' && !e.isDeleted)
    if (rectangles.length !== 3) throw new Error(`the new file holds ${rectangles.length} rectangles`)
    await until('the submit button', () => driver.run('return document.querySelector(arguments[0])?.disabled === false', `${shown} button[type=submit]`), 5000)
    await driver.click(`${shown} button[type=submit]`)
    await until('the design list', () => driver.run('return location.pathname === "/items/design"'), 10000)
  })

  await step('after a restart on the same data folder, the design shows its drawing', async () => {
    await driver.endSession()
    await sleep(500)
    await startSignedIn()
    const item = await findItem(driver, 'Wide board', { knowledgeItemType: 'design' })
    if (!item) throw new Error('no design "Wide board" after the restart')
    if (!existsSync(drawingPath)) throw new Error('the picked drawing file is gone')
    // The item's stored file is the last drawing, and its content says the same.
    const { knowledgeItem, file } = await driver.invoke('get_knowledge_item_with_file', { userId: DEV_USER, id: item.id })
    const stored = JSON.parse(readFileSync(file.filePath, 'utf8'))
    const live = (elements) => elements.filter((e) => e.type === 'rectangle' && !e.isDeleted).length
    if (live(stored.elements) !== 3) throw new Error(`the stored file holds ${live(stored.elements)} rectangles`)
    if (live(JSON.parse(knowledgeItem.content).elements) !== 3) throw new Error('the content is not the last drawing')
    if (file.id === firstFileId) throw new Error('the design links the file of the earlier drawing')
    await driver.go(`/items/design/${item.id}`)
    const viewerCanvas = '[data-testid=design-viewer] .excalidraw__canvas.static'
    await until('the drawing in the view', async () => (await drawnPixels(viewerCanvas)) > 100, 30000)
    await sleep(1000)
    await driver.screenshot('design-reopened')
  })

  await driver.endSession().catch(() => undefined)
}

await finish(main)
