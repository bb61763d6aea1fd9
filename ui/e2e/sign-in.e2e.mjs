#!/usr/bin/env node
// End-to-end test of the sign-in flow in the real window, driven by
// WebKitWebDriver, against the development identity provider (qv_dev_idp) on
// 127.0.0.1. Run it inside scripts/headless-env (own HOME, bus, keyring and X
// server):
//
//   scripts/headless-env node ui/e2e/sign-in.e2e.mjs \
//       --app build/quillvane --idp build/qv_dev_idp [--screenshots DIR]
//
// The interface must be built with its default identity-provider settings
// (127.0.0.1:8443, client "quillvane-test-client"). The system browser is
// replaced by a small handler registered for https addresses in the private
// HOME: it fetches the authorize address like a browser would and follows the
// redirect to the program's local listener. Prints "N passed, N failed".
import { readdirSync, readFileSync, readlinkSync } from 'node:fs'
import path from 'node:path'
import { setTimeout as sleep } from 'node:timers/promises'
import { CTRL, ESCAPE, startDriver, until, windowTestArgs, windowSteps } from './webdriver.mjs'
import { installFakeBrowser, requireHeadlessEnv, startIdp, userMenuLabel } from './signed-in.mjs'

const { app, idpBinary, shots } = windowTestArgs()
// The program's version has one home, CMake's project(VERSION).
const version = /project\(\s*\w+\s+VERSION\s+(\d+\.\d+\.\d+)/.exec(
  readFileSync(path.join(import.meta.dirname, '..', '..', 'CMakeLists.txt'), 'utf8'),
)[1]

requireHeadlessEnv()

function programRunning() {
  for (const pid of readdirSync('/proc')) {
    if (!/^\d+$/.test(pid)) continue
    try {
      if (readlinkSync(`/proc/${pid}/exe`) === app) return true
    } catch {
      // gone or not ours to read
    }
  }
  return false
}

const onLoginPage = async (driver) => (await driver.text()).includes('Welcome Back')
const sidebarStates = (driver) =>
  driver.run(
    'return ["left","right"].map(s => document.querySelector(`[data-slot=sidebar][data-side=${s}]`)?.getAttribute("data-state"))',
  )
// Fonts and the entry script settle before a picture is taken.
const settled = (driver) => driver.run('return document.fonts.status === "loaded"')

async function setTheme(driver, theme, ready) {
  await driver.run('localStorage.setItem("vite-ui-theme", arguments[0]); location.reload()', theme)
  await sleep(300)
  await until(`the ${theme} page`, async () => (await ready(driver)) && (await settled(driver)))
  await sleep(400)
}

let driverUsed = null
// What a failed step prints besides its reason.
async function describeFailure() {
  const page = await driverUsed?.run('return document.body.innerText').catch(() => null)
  if (page) console.log(`# page text: ${page.replace(/\s+/g, ' ').slice(0, 400)}`)
  const log = path.join(process.env.QV_HEADLESS_ROOT, 'fake-browser.log')
  try {
    console.log(`# browser log: ${readFileSync(log, 'utf8').slice(0, 400)}`)
  } catch {
    console.log('# the browser was never opened')
  }
  try {
    const appLog = readFileSync(path.join(process.env.XDG_STATE_HOME, 'com.quillvane.app', 'Quillvane.log'), 'utf8')
    console.log(`# program log (end):\n${appLog.split('\n').slice(-15).join('\n')}`)
  } catch {
    // no log yet
  }
}
const { step, finish } = windowSteps({ describeFailure, stopOnFailure: true })

async function main() {
  const ca = await startIdp(idpBinary)
  installFakeBrowser(ca)
  const driver = await startDriver(app, { env: { QUILLVANE_EXTRA_CA_FILE: ca }, shots })
  driverUsed = driver

  await driver.newSession()
  await step('a fresh start shows the sign-in screen', async () => {
    await until('the sign-in screen', () => onLoginPage(driver))
    await until('fonts', () => settled(driver))
    await sleep(400)
    await driver.screenshot('sign-in-dark')
    await setTheme(driver, 'light', onLoginPage)
    await driver.screenshot('sign-in-light')
    await setTheme(driver, 'dark', onLoginPage)
  })

  await step('signing in shows the layout with the user in the user menu', async () => {
    await driver.click('button[data-slot=button]')
    const label = await until('the layout', () => userMenuLabel(driver), 30000)
    if (label !== 'User menu for Dev User') throw new Error(`user menu reads ${label}`)
    const where = await driver.run('return location.pathname')
    if (where !== '/') throw new Error(`landed on ${where}`)
    await until('the version line data', () => settled(driver))
    await driver.screenshot('layout-dark')
  })

  await step('the shortcut opens and Escape closes the command palette', async () => {
    await driver.keys(CTRL, 'k')
    await until('the palette', () => driver.run('return !!document.querySelector("[cmdk-input]")'), 5000)
    await driver.screenshot('palette-dark')
    await driver.keys(ESCAPE)
    await until('the palette to close', () => driver.run('return !document.querySelector("[cmdk-input]")'), 5000)
  })

  await step('Ctrl+B toggles both sidebars', async () => {
    const before = await sidebarStates(driver)
    if (JSON.stringify(before) !== '["expanded","collapsed"]') throw new Error(`start states ${before}`)
    await driver.keys(CTRL, 'b')
    await until('toggled sidebars', async () => JSON.stringify(await sidebarStates(driver)) === '["collapsed","expanded"]', 5000)
    await driver.keys(CTRL, 'b')
    await until('sidebars back', async () => JSON.stringify(await sidebarStates(driver)) === '["expanded","collapsed"]', 5000)
    await setTheme(driver, 'light', userMenuLabel)
    await driver.screenshot('layout-light')
    await setTheme(driver, 'dark', userMenuLabel)
  })

  await step('signing out returns to the sign-in screen', async () => {
    await driver.press("[aria-label^='User menu for ']")
    await until('the menu', () => driver.run('return [...document.querySelectorAll("[role=menuitem]")].some(e => e.textContent.includes("Log Out"))'))
    await until('the version line', () => driver.run(`return document.body.innerText.includes(${JSON.stringify(`App version ${version}`)})`), 5000)
    await sleep(300)
    await driver.screenshot('user-menu-dark')
    await driver.run('[...document.querySelectorAll("[role=menuitem]")].find(e => e.textContent.includes("Log Out")).click()')
    await until('the sign-in screen', () => onLoginPage(driver))
    if ((await driver.run('return location.pathname')) !== '/login') throw new Error('not at /login')
  })

  await step('after a new sign-in, the next start restores the session without the sign-in screen', async () => {
    await driver.click('button[data-slot=button]')
    await until('the layout', () => userMenuLabel(driver), 30000)
    // Ending the session closes the window; the driver may then answer that
    // the window is gone. The program must have exited before the next start,
    // or the single-instance guard would hand the start over to it.
    await driver.endSession().catch(() => undefined)
    await until('the program to exit', () => !programRunning(), 20000)
    await driver.newSession()
    let sawLogin = false
    await until(
      'the restored layout',
      async () => {
        if (await onLoginPage(driver)) sawLogin = true
        return userMenuLabel(driver)
      },
      30000,
      50,
    )
    if (sawLogin) throw new Error('the sign-in screen was shown before the layout')
  })

  await driver.endSession().catch(() => undefined)
}

await finish(main, () => {
  if (driverUsed?.keyInput) console.log(`# keys sent as ${driverUsed.keyInput}`)
})
