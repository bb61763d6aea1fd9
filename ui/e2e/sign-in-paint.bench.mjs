#!/usr/bin/env node
// Time from the program's start to the sign-in screen on screen, over several
// starts (median and spread). The clock starts when WebKitWebDriver is asked
// for a session, which launches the program; it stops at the first poll that
// finds the sign-in card laid out, so each figure includes the driver's
// launch and one poll interval (25 ms) at most. Run inside
// scripts/headless-env:
//
//   scripts/headless-env node ui/e2e/sign-in-paint.bench.mjs --app build/quillvane [--runs 7]
import path from 'node:path'
import { setTimeout as sleep } from 'node:timers/promises'
import { startDriver, stopAll, until } from './webdriver.mjs'

const args = Object.fromEntries(
  process.argv.slice(2).reduce((pairs, arg, i, all) => (arg.startsWith('--') ? [...pairs, [arg.slice(2), all[i + 1]]] : pairs), []),
)
const app = path.resolve(args.app ?? 'build/quillvane')
const runs = Number(args.runs ?? 7)

const driver = await startDriver(app)
const times = []
for (let i = 0; i < runs; i++) {
  const t0 = performance.now()
  await driver.newSession()
  await until(
    'the sign-in screen',
    () =>
      driver.run(
        'const h = [...document.querySelectorAll("[data-slot=card-title]")].find(e => e.textContent === "Welcome Back"); return !!h && h.getBoundingClientRect().height > 0',
      ),
    30000,
    25,
  )
  times.push(performance.now() - t0)
  await driver.endSession().catch(() => undefined)
  await sleep(1000)
}
stopAll()
times.sort((a, b) => a - b)
const median = times[Math.floor(times.length / 2)]
console.log(`start to sign-in screen over ${runs} starts: median ${median.toFixed(0)} ms, min ${times[0].toFixed(0)} ms, max ${times.at(-1).toFixed(0)} ms`)
process.exit(0)
