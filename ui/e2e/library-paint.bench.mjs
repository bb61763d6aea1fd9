#!/usr/bin/env node
// The item list in the real window with 10,000 items of one user: the time
// from choosing a kind in the rail to its first 20 rows painted (each run on
// a freshly loaded page, so nothing comes from the cache), and from scrolling
// to the list's end to the next 20 rows painted. Times are taken in the page
// (performance.now, then two animation frames once the rows are there).
// Medians. Run inside scripts/headless-env:
//
//   scripts/headless-env node ui/e2e/library-paint.bench.mjs \
//       --app build/quillvane --idp build/qv_dev_idp [--items 10000] [--runs 7] [--pages 10]
import path from 'node:path'
import { requireHeadlessEnv, startSignedIn, userMenuLabel } from './signed-in.mjs'
import { stopAll, until } from './webdriver.mjs'

const args = Object.fromEntries(
  process.argv.slice(2).reduce((pairs, arg, i, all) => (arg.startsWith('--') ? [...pairs, [arg.slice(2), all[i + 1]]] : pairs), []),
)
const app = path.resolve(args.app ?? 'build/quillvane')
const idpBinary = path.resolve(args.idp ?? 'build/qv_dev_idp')
const count = Number(args.items ?? 10000)
const runs = Number(args.runs ?? 7)
const pages = Number(args.pages ?? 10)
const USER = 'auth0|quillvane-dev-user'

requireHeadlessEnv()

const driver = await startSignedIn(app, idpBinary)
await driver.call('POST', `${driver.session}/timeouts`, { script: 1800000 })

const runAsync = (script, ...scriptArgs) => driver.call('POST', `${driver.session}/execute/async`, { script, args: scriptArgs })

// Items of a few hundred bytes, made through the bridge one after another
// (the native side stalls under many concurrent commands today).
const made = await runAsync(
  `const [user, count, done] = arguments
   const body = 'x'.repeat(400)
   ;(async () => {
     for (let j = 0; j < count; j++)
       await window.quillvane.invoke('create_knowledge_item', { request: { userId: user, knowledgeItemType: 'note', title: 'Note ' + j, content: body + j, tags: ['t' + (j % 7)] } })
     done(await window.quillvane.invoke('get_knowledge_items_count', { userId: user }))
   })().catch(e => done(String(e)))`,
  USER,
  count,
)
if (made !== count) throw new Error(`made ${made} items`)

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)]
const rowsScript = 'document.querySelectorAll("nav[aria-label=\'Knowledge items\'] [data-item-id]").length'

const firstPage = []
for (let i = 0; i < runs; i++) {
  await driver.run('location.reload()')
  await until('the layout', () => userMenuLabel(driver), 30000)
  await until('the rail', () => driver.run('return !!document.querySelector("button[aria-label=\'Notes\']")'))
  const ms = await runAsync(
    `const done = arguments[0]
     const t0 = performance.now()
     document.querySelector("button[aria-label='Notes']").click()
     const poll = () => {
       if (${rowsScript} >= 20 && document.querySelector("button[aria-label='Notes'][data-active=true]"))
         requestAnimationFrame(() => requestAnimationFrame(() => done(performance.now() - t0)))
       else requestAnimationFrame(poll)
     }
     poll()`,
  )
  firstPage.push(ms)
}

const nextPage = []
for (let p = 0; p < pages; p++) {
  const ms = await runAsync(
    `const done = arguments[0]
     const before = ${rowsScript}
     const panel = document.querySelector('[data-slot=item-list-place]')
     const t0 = performance.now()
     panel.scrollTop = panel.scrollHeight
     const poll = () => {
       if (${rowsScript} >= before + 20) requestAnimationFrame(() => requestAnimationFrame(() => done(performance.now() - t0)))
       else requestAnimationFrame(poll)
     }
     poll()`,
  )
  nextPage.push(ms)
}

await driver.endSession().catch(() => undefined)
stopAll()
const fmt = (xs) => `median ${median(xs).toFixed(0)} ms (min ${Math.min(...xs).toFixed(0)}, max ${Math.max(...xs).toFixed(0)})`
console.log(`${count} items: kind chosen to first 20 rows painted, ${runs} runs: ${fmt(firstPage)}`)
console.log(`${count} items: list end reached to next 20 rows painted, ${pages} pages: ${fmt(nextPage)}`)
process.exit(0)
