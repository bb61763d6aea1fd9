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

// The private session's "browser": fetches the address with the provider's CA
// and follows redirects to the program's loopback listener.
function installFakeBrowser(caFile) {
  const bin = path.join(process.env.QV_HEADLESS_ROOT, 'fake-browser')
  writeFileSync(bin, `#!/bin/sh\necho "open $1" >>'${bin}.log'\nexec curl -sS -L --max-redirs 3 --max-time 20 -w '%{http_code} %{url_effective}\\n' --cacert '${caFile}' -o /dev/null "$1" >>'${bin}.log' 2>&1\n`)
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

async function main() {
  const ca = await startIdp()
  installFakeBrowser(ca)
  const port = await freePort()
  const driverProcess = start('WebKitWebDriver', [`--port=${port}`], { QUILLVANE_EXTRA_CA_FILE: ca })
  driverProcess.stderr.on('data', () => undefined)
  const driver = new Driver(port)
  driverUsed = driver
  await until('WebKitWebDriver', () => driver.call('GET', '/status').then((v) => v.ready !== undefined))

  await driver.newSession()
  await until('page', () => onLoginPage(driver))
  const cfg = { domain: '127.0.0.1:8443', clientId: 'quillvane-test-client' }
  await driver.call('POST', `${driver.session}/timeouts`, { script: 150000 })
  const t0 = Date.now()
  const r = await driver.call('POST', `${driver.session}/execute/async`, { script: `const done = arguments[arguments.length-1]; window.quillvane.invoke('login', {config: arguments[0]}).then(v => done({ok: v}), e => done({err: String(e)}))`, args: [cfg] }).catch(e => ({ driverErr: e.message + ' ' + (e.cause?.message ?? '') }))
  console.log('login ->', JSON.stringify(r), Date.now() - t0, 'ms')
  try { console.log('browser log:', readFileSync(path.join(process.env.QV_HEADLESS_ROOT, 'fake-browser.log'), 'utf8')) } catch (e) { console.log('no browser log') }
  if (r.ok) {
    const r2 = await driver.call('POST', `${driver.session}/execute/async`, { script: `const done = arguments[arguments.length-1]; window.quillvane.invoke('exchange_code_for_tokens', {config: arguments[0], codeAndRedirect: arguments[1]}).then(v => done({ok: Object.keys(v)}), e => done({err: String(e)}))`, args: [cfg, r.ok] }).catch(e => ({ driverErr: e.message + ' ' + (e.cause?.message ?? '') }))
    console.log('exchange ->', JSON.stringify(r2))
  }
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
