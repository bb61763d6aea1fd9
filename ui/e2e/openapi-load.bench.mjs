#!/usr/bin/env node
// A large OpenAPI document in the real window: the time from opening its view
// to its first operation listed, and the longest stretch in which the page's
// main thread answered nothing (a timer in the page that should tick every
// 20 ms) from opening the view until the viewer has finished drawing; the
// slowest answer to bridge calls made all through that time and the time the
// palette shortcut takes to show its field, pressed right after the view
// opened and again at the first operation; and the longest stretch when the
// reader opens the next group. The document comes from
// bench/openapi/generate-openapi.mjs unless --document names one. Each format
// ("json", and "yaml", the form's default, which reads a JSON text through the
// YAML parser first) is opened --runs times, each on a freshly loaded page.
// Run inside scripts/headless-env:
//
//   scripts/headless-env node ui/e2e/openapi-load.bench.mjs \
//       --app build/quillvane --idp build/qv_dev_idp [--document FILE] [--runs 3]
import { execFileSync } from 'node:child_process'
import { readFileSync } from 'node:fs'
import path from 'node:path'
import { fileURLToPath } from 'node:url'
import { DEV_USER, findItem, requireHeadlessEnv, startSignedIn } from './signed-in.mjs'
import { CTRL, ESCAPE, stopAll, until, windowTestArgs } from './webdriver.mjs'

const { app, idpBinary, ...options } = windowTestArgs()
const runs = Number(options.runs ?? 3)
const here = path.dirname(fileURLToPath(import.meta.url))
const document = options.document
  ? readFileSync(options.document, 'utf8')
  : execFileSync(process.execPath, [path.join(here, '../../bench/openapi/generate-openapi.mjs')], { maxBuffer: 64 << 20 }).toString()
const parsed = JSON.parse(document)
const firstOperation = Object.values(Object.values(parsed.paths)[0])[0].summary
const operations = Object.values(parsed.paths).reduce((n, item) => n + Object.keys(item).length, 0)

requireHeadlessEnv()
const driver = await startSignedIn(app, idpBinary)
await driver.call('POST', `${driver.session}/timeouts`, { script: 600000 })

/**
 * Waits until the page's timer has run without a stretch longer than 100 ms
 * for three seconds and answers the longest stretch it noted. A stretch
 * still running when the page is asked counts too: the question itself waits
 * for the page.
 */
async function settled() {
  for (;;) {
    const state = await driver.run(
      `const now = performance.now(); const b = window.__bench
       const gaps = [...b.gaps.map((g) => g.length), now - b.last]
       const lastLong = Math.max(0, ...b.gaps.filter((g) => g.length > 100).map((g) => g.at))
       return { longest: Math.max(...gaps), quiet: now - Math.max(lastLong, b.started) }`,
    )
    if (state.quiet >= 3000) return state.longest
    await new Promise((resolve) => setTimeout(resolve, 500))
  }
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)]
const text = () => driver.text()

console.log(`# document: ${document.length} bytes, ${operations} operations, ${(parsed.tags ?? []).length} tags, ` +
  `${Object.keys(parsed.components?.schemas ?? {}).length} shared schemas; first operation "${firstOperation}"`)

for (const format of ['json', 'yaml']) {
  const title = `Bench API (${format})`
  await driver.invoke('create_knowledge_item', {
    request: { userId: DEV_USER, knowledgeItemType: 'openapi', title, content: document, format, version: '3.0.3', tags: [] },
  })
  const item = await until('the stored item', () => findItem(driver, title, { knowledgeItemType: 'openapi' }))
  const listed = []
  const stalls = []
  const bridge = []
  const palette = []
  const opened = []
  for (let run = 0; run < runs; run++) {
    await driver.run('location.assign("/settings")')
    await until('the settings page', async () => (await text()).includes('Manage your account settings'), 60000)
    // A timer in the page notes every stretch in which it could not run; the
    // first operation's time is taken in the page when its text is there.
    // All through the load the page makes a bridge call every 200 ms and
    // notes how long each took to answer; the palette's time runs from the
    // key to its field in the page. Times are taken in the page: the
    // driver's own questions wait for the page too.
    await driver.run(
      `window.__bench = { gaps: [], listed: null, last: performance.now(), calls: [], keys: [], palette: [], probing: true }
       const probe = async () => {
         if (!window.__bench.probing) return
         const started = performance.now()
         await window.quillvane.invoke('get_knowledge_items', { userId: arguments[1], limit: 1, offset: 0, filters: {} })
         window.__bench.calls.push(performance.now() - started)
         setTimeout(probe, 200)
       }
       setTimeout(probe, 0)
       document.addEventListener('keydown', (event) => { if (event.key === 'k') window.__bench.keys.push(performance.now()) }, true)
       new MutationObserver(() => {
         const shown = !!document.querySelector('[cmdk-input]')
         if (shown && window.__bench.keys.length > window.__bench.palette.length) window.__bench.palette.push(performance.now() - window.__bench.keys.at(-1))
       }).observe(document.body, { childList: true, subtree: true })
       window.__benchTimer = setInterval(() => {
         const now = performance.now()
         if (now - window.__bench.last > 50) window.__bench.gaps.push({ at: now, length: now - window.__bench.last })
         window.__bench.last = now
         if (window.__bench.listed === null && document.querySelector('.scalar-app') && document.body.innerText.includes(arguments[0]))
           window.__bench.listed = now - window.__bench.started
       }, 20)
       window.__bench.started = performance.now()`,
      firstOperation,
      DEV_USER,
    )
    await driver.go(`/items/openapi/${item.id}`)
    // The palette right after the view opened, and again once the first
    // operation is there, while the viewer goes on drawing.
    const openPalette = async () => {
      await driver.keys(CTRL, 'k')
      await until('the palette', () => driver.run('return !!document.querySelector("[cmdk-input]")'), 120000, 20)
      await driver.keys(ESCAPE)
    }
    await new Promise((resolve) => setTimeout(resolve, 300))
    await openPalette()
    const result = await until('the first operation', () => driver.run('return window.__bench.listed'), 300000, 50)
    await openPalette()
    // The load ends once the page has run freely for three seconds.
    const longest = await settled()
    const answers = await driver.run('window.__bench.probing = false; return { calls: window.__bench.calls, palette: window.__bench.palette }')
    bridge.push(Math.max(...answers.calls))
    palette.push(Math.max(...answers.palette))
    // Then the reader opens the next group of operations.
    await driver.run('window.__bench.gaps = []; window.__bench.started = performance.now(); document.querySelector(".show-more").click()')
    const opening = await settled()
    await driver.run('clearInterval(window.__benchTimer)')
    listed.push(result)
    stalls.push(longest)
    opened.push(opening)
    console.log(`# ${format} run ${run + 1}: first operation listed in ${Math.round(result)} ms, longest stall ${Math.round(longest)} ms, ` +
      `slowest of ${answers.calls.length} bridge calls ${Math.round(bridge.at(-1))} ms, slower of two palette openings ${Math.round(palette.at(-1))} ms, ` +
      `opening a group ${Math.round(opening)} ms`)
  }
  console.log(`${format}: first operation listed (median of ${runs}) ${Math.round(median(listed))} ms; longest main-thread stall ` +
    `${Math.round(median(stalls))} ms (worst ${Math.round(Math.max(...stalls))} ms); slowest bridge call ${Math.round(median(bridge))} ms ` +
    `(worst ${Math.round(Math.max(...bridge))} ms); palette ${Math.round(median(palette))} ms (worst ${Math.round(Math.max(...palette))} ms); ` +
    `opening a group: longest stall ${Math.round(median(opened))} ms (worst ${Math.round(Math.max(...opened))} ms)`)
}

await driver.endSession().catch(() => undefined)
stopAll()
process.exit(0)
