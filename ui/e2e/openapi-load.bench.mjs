#!/usr/bin/env node
// A large OpenAPI document in the real window: the time from opening its view
// to its first operation listed, and the longest stretch in which the page's
// main thread answered nothing (a timer in the page that should tick every
// 20 ms) while the document loaded; then the time a bridge call and the
// palette shortcut take right after the view opened. The document comes from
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
import { DEV_USER, findItem, installFakeBrowser, requireHeadlessEnv, signIn, startIdp } from './signed-in.mjs'
import { CTRL, ESCAPE, startDriver, stopAll, until, windowTestArgs } from './webdriver.mjs'

const { app, idpBinary, ...options } = windowTestArgs()
const runs = Number(options.runs ?? 3)
const here = path.dirname(fileURLToPath(import.meta.url))
const document = options.document
  ? readFileSync(options.document, 'utf8')
  : execFileSync('node', [path.join(here, '../../bench/openapi/generate-openapi.mjs')], { maxBuffer: 64 << 20 }).toString()
const parsed = JSON.parse(document)
const firstOperation = Object.values(Object.values(parsed.paths)[0])[0].summary
const operations = Object.values(parsed.paths).reduce((n, item) => n + Object.keys(item).length, 0)

requireHeadlessEnv()
const ca = await startIdp(idpBinary)
installFakeBrowser(ca)
const driver = await startDriver(app, { env: { QUILLVANE_EXTRA_CA_FILE: ca } })
await driver.newSession()
await signIn(driver)
await driver.call('POST', `${driver.session}/timeouts`, { script: 600000 })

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
  for (let run = 0; run < runs; run++) {
    await driver.run('location.assign("/settings")')
    await until('the settings page', async () => (await text()).includes('Manage your account settings'), 60000)
    // The timer records its longest gap; the first operation's time is taken
    // in the page when its text is there.
    await driver.run(
      `window.__bench = { gap: 0, listed: null }
       let last = performance.now()
       window.__benchTimer = setInterval(() => {
         const now = performance.now()
         window.__bench.gap = Math.max(window.__bench.gap, now - last)
         last = now
         if (window.__bench.listed === null && document.querySelector('.scalar-app') && document.body.innerText.includes(arguments[0]))
           window.__bench.listed = now - window.__bench.started
       }, 20)
       window.__bench.started = performance.now()`,
      firstOperation,
    )
    await driver.go(`/items/openapi/${item.id}`)
    // A bridge call and the palette right after the view opened.
    await new Promise((resolve) => setTimeout(resolve, 300))
    let started = Date.now()
    await findItem(driver, title, { knowledgeItemType: 'openapi' })
    bridge.push(Date.now() - started)
    started = Date.now()
    await driver.keys(CTRL, 'k')
    await until('the palette', () => driver.run('return !!document.querySelector("[cmdk-input]")'), 120000, 20)
    palette.push(Date.now() - started)
    await driver.keys(ESCAPE)
    const result = await until('the first operation', () => driver.run('return window.__bench.listed === null ? null : window.__bench'), 300000, 200)
    // Let the viewer settle, so the gap covers the whole load.
    await new Promise((resolve) => setTimeout(resolve, 2000))
    const gap = await driver.run('clearInterval(window.__benchTimer); return window.__bench.gap')
    listed.push(result.listed)
    stalls.push(gap)
    console.log(`# ${format} run ${run + 1}: first operation listed in ${Math.round(result.listed)} ms, longest stall ${Math.round(gap)} ms, ` +
      `bridge call ${bridge.at(-1)} ms, palette ${palette.at(-1)} ms`)
  }
  console.log(`${format}: first operation listed (median of ${runs}) ${Math.round(median(listed))} ms; longest main-thread stall ` +
    `${Math.round(median(stalls))} ms (worst ${Math.round(Math.max(...stalls))} ms); bridge call ${median(bridge)} ms; palette ${median(palette)} ms`)
}

await driver.endSession().catch(() => undefined)
stopAll()
process.exit(0)
