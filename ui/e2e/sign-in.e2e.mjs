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
import { spawn } from 'node:child_process'
import { chmodSync, mkdirSync, mkdtempSync, readFileSync, writeFileSync } from 'node:fs'
import { createServer } from 'node:net'
import { tmpdir } from 'node:os'
import path from 'node:path'
import { setTimeout as sleep } from 'node:timers/promises'

const args = Object.fromEntries(
  process.argv.slice(2).reduce((pairs, arg, i, all) => (arg.startsWith('--') ? [...pairs, [arg.slice(2), all[i + 1]]] : pairs), []),
)
const app = path.resolve(args.app ?? 'build/quillvane')
const idpBinary = path.resolve(args.idp ?? 'build/qv_dev_idp')
const shots = args.screenshots ? path.resolve(args.screenshots) : null
const IDP_PORT = 8443
const ELEMENT = 'element-6066-11e4-a52e-4f735466cecf'
const CTRL = '\uE009'
const ESCAPE = '\uE00C'

if (!process.env.XDG_DATA_HOME || !process.env.QV_HEADLESS_ROOT) {
  console.error('Run this test inside scripts/headless-env: it changes the default browser of the session.')
  process.exit(2)
}

const children = []
function start(cmd, argv, env = {}) {
  const child = spawn(cmd, argv, { env: { ...process.env, ...env }, stdio: ['ignore', 'pipe', 'pipe'] })
  children.push(child)
  return child
}
function stopAll() {
  for (const child of children) if (child.exitCode === null) child.kill('SIGTERM')
}
process.on('exit', stopAll)

function freePort() {
  return new Promise((resolve) => {
    const server = createServer()
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address()
      server.close(() => resolve(port))
    })
  })
}

async function until(what, probe, timeoutMs = 20000, everyMs = 100) {
  const end = Date.now() + timeoutMs
  let last
  while (Date.now() < end) {
    try {
      last = await probe()
      if (last) return last
    } catch (error) {
      last = error
    }
    await sleep(everyMs)
  }
  throw new Error(`timed out waiting for ${what} (last: ${last instanceof Error ? last.message : JSON.stringify(last)})`)
}

// The private session's "browser": fetches the address with the provider's CA,
// follows the redirect to the program's loopback listener and then does what
// the listener's answer page asks a browser to do: report the address it was
// sent to, in the "Full-Url" header, to "/cb" of the same listener.
function installFakeBrowser(caFile) {
  const bin = path.join(process.env.QV_HEADLESS_ROOT, 'fake-browser')
  const log = `${bin}.log`
  writeFileSync(
    bin,
    [
      '#!/bin/sh',
      `echo "open $1" >>'${log}'`,
      `final=$(curl -sS -L --max-redirs 3 --max-time 20 --cacert '${caFile}' -o /dev/null -w '%{url_effective}' "$1" 2>>'${log}')`,
      `echo "landed $final" >>'${log}'`,
      'origin=$(printf %s "$final" | sed -E "s#^(https?://[^/]+).*#\\1#")',
      `exec curl -sS --max-time 20 -o /dev/null -H "Full-Url: $final" "$origin/cb" >>'${log}' 2>&1`,
      '',
    ].join('\n'),
  )
  chmodSync(bin, 0o755)
  const apps = path.join(process.env.XDG_DATA_HOME, 'applications')
  mkdirSync(apps, { recursive: true })
  writeFileSync(
    path.join(apps, 'qv-fake-browser.desktop'),
    `[Desktop Entry]\nType=Application\nName=Fake browser\nExec=${bin} %u\nMimeType=x-scheme-handler/https;x-scheme-handler/http;\nNoDisplay=true\n`,
  )
  mkdirSync(process.env.XDG_CONFIG_HOME, { recursive: true })
  writeFileSync(
    path.join(process.env.XDG_CONFIG_HOME, 'mimeapps.list'),
    '[Default Applications]\nx-scheme-handler/https=qv-fake-browser.desktop\nx-scheme-handler/http=qv-fake-browser.desktop\n',
  )
}

async function startIdp() {
  const dir = mkdtempSync(path.join(tmpdir(), 'qv-e2e-idp-'))
  const idp = start(idpBinary, ['--port', String(IDP_PORT), '--dir', dir, '--auto-approve'])
  let out = ''
  idp.stdout.on('data', (d) => (out += d))
  idp.stderr.on('data', (d) => process.stderr.write(d))
  const ca = await until('the identity provider', () => out.match(/QUILLVANE_EXTRA_CA_FILE=(.*)\n/)?.[1])
  return ca
}

class Driver {
  constructor(port) {
    this.base = `http://127.0.0.1:${port}`
  }
  async call(method, url, body) {
    const response = await fetch(this.base + url, {
      method,
      headers: { 'Content-Type': 'application/json' },
      body: body === undefined ? undefined : JSON.stringify(body),
    })
    const json = await response.json()
    if (!response.ok) throw new Error(`${method} ${url}: ${json.value?.error} ${json.value?.message}`)
    return json.value
  }
  async newSession() {
    const value = await this.call('POST', '/session', {
      capabilities: { alwaysMatch: { 'webkitgtk:browserOptions': { binary: app, args: ['--automation'] } } },
    })
    this.session = `/session/${value.sessionId}`
  }
  endSession() {
    return this.call('DELETE', this.session)
  }
  run(script, ...scriptArgs) {
    return this.call('POST', `${this.session}/execute/sync`, { script, args: scriptArgs })
  }
  // WebKitWebDriver refuses element clicks on this view ("unsupported
  // operation"), so the click is the element's own.
  async click(css) {
    const element = await this.call('POST', `${this.session}/element`, { using: 'css selector', value: css })
    await this.run('arguments[0].click()', element)
  }
  // Real key input through the driver's actions; where the driver cannot
  // send them, the same key events are dispatched in the page.
  async keys(...chord) {
    const down = chord.map((value) => ({ type: 'keyDown', value }))
    const up = [...chord].reverse().map((value) => ({ type: 'keyUp', value }))
    try {
      await this.call('POST', `${this.session}/actions`, { actions: [{ type: 'key', id: 'keyboard', actions: [...down, ...up] }] })
      this.keyInput = 'driver actions'
    } catch {
      this.keyInput = 'page events'
      const ctrl = chord.includes(CTRL)
      const key = chord.find((k) => k !== CTRL)
      const named = key === ESCAPE ? { key: 'Escape', code: 'Escape' } : { key, code: `Key${key.toUpperCase()}` }
      await this.run(
        `const target = document.activeElement || document.body
         const init = { ...arguments[0], ctrlKey: arguments[1], bubbles: true, cancelable: true }
         target.dispatchEvent(new KeyboardEvent('keydown', init))
         target.dispatchEvent(new KeyboardEvent('keyup', init))`,
        named,
        ctrl,
      )
    }
  }
  async screenshot(name) {
    if (!shots) return
    mkdirSync(shots, { recursive: true })
    const png = await this.call('GET', `${this.session}/screenshot`)
    writeFileSync(path.join(shots, `${name}.png`), Buffer.from(png, 'base64'))
  }
}

const text = (driver) => driver.run('return document.body ? document.body.innerText : ""')
const onLoginPage = async (driver) => (await text(driver)).includes('Welcome Back')
const userMenuLabel = (driver) =>
  driver.run('const b = document.querySelector("[aria-label^=\'User menu for \']"); return b ? b.getAttribute("aria-label") : null')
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

const results = []
let driverUsed = null
async function step(name, body) {
  try {
    await body()
    results.push([name, true])
    console.log(`ok - ${name}`)
  } catch (error) {
    results.push([name, false])
    console.log(`not ok - ${name}: ${error.message}`)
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
    throw error
  }
}

// A keyring the program can write to without a prompt: an unencrypted
// "login" keyring set as the default collection. A private session's keyring
// daemon otherwise asks (through a prompter nobody answers) to create one.
function ensureDefaultKeyring() {
  const dir = path.join(process.env.XDG_DATA_HOME, 'keyrings')
  mkdirSync(dir, { recursive: true })
  const file = path.join(dir, 'login.keyring')
  try {
    readFileSync(file)
  } catch {
    writeFileSync(file, '[keyring]\ndisplay-name=login\nctime=0\nmtime=0\nlock-on-idle=false\nlock-after=false\n')
  }
  writeFileSync(path.join(dir, 'default'), 'login')
}

async function main() {
  ensureDefaultKeyring()
  const ca = await startIdp()
  installFakeBrowser(ca)
  const port = await freePort()
  const driverProcess = start('WebKitWebDriver', [`--port=${port}`], { QUILLVANE_EXTRA_CA_FILE: ca })
  driverProcess.stderr.on('data', () => undefined)
  const driver = new Driver(port)
  driverUsed = driver
  await until('WebKitWebDriver', () => driver.call('GET', '/status').then((v) => v.ready !== undefined))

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
    await driver.click("[aria-label^='User menu for ']")
    await until('the menu', () => driver.run('return [...document.querySelectorAll("[role=menuitem]")].some(e => e.textContent.includes("Log Out"))'))
    await driver.run('[...document.querySelectorAll("[role=menuitem]")].find(e => e.textContent.includes("Log Out")).click()')
    await until('the sign-in screen', () => onLoginPage(driver))
    if ((await driver.run('return location.pathname')) !== '/login') throw new Error('not at /login')
  })

  await step('after a new sign-in, the next start restores the session without the sign-in screen', async () => {
    await driver.click('button[data-slot=button]')
    await until('the layout', () => userMenuLabel(driver), 30000)
    await driver.endSession()
    await sleep(500)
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

let failed = false
try {
  await main()
} catch (error) {
  failed = true
  if (!results.some(([, ok]) => !ok)) console.log(`not ok - setup: ${error.message}`)
}
stopAll()
const passed = results.filter(([, ok]) => ok).length
const failures = results.length - passed + (failed && results.every(([, ok]) => ok) ? 1 : 0)
if (driverUsed?.keyInput) console.log(`# keys sent as ${driverUsed.keyInput}`)
console.log(`${passed} passed, ${failures} failed`)
process.exit(failures === 0 ? 0 : 1)
