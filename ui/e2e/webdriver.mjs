// A small W3C WebDriver client for WebKitWebDriver, and the helpers the
// window tests share.
import { spawn, spawnSync } from 'node:child_process'
import { writeFileSync, mkdirSync } from 'node:fs'
import { createServer } from 'node:net'
import path from 'node:path'
import { setTimeout as sleep } from 'node:timers/promises'

export const ELEMENT = 'element-6066-11e4-a52e-4f735466cecf'
export const CTRL = '\uE009'
export const ESCAPE = '\uE00C'

const children = []
export function start(cmd, argv, env = {}) {
  const child = spawn(cmd, argv, { env: { ...process.env, ...env }, stdio: ['ignore', 'pipe', 'pipe'] })
  children.push(child)
  return child
}
export function stopAll() {
  for (const child of children) if (child.exitCode === null) child.kill('SIGTERM')
}
process.on('exit', stopAll)

export function freePort() {
  return new Promise((resolve) => {
    const server = createServer()
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address()
      server.close(() => resolve(port))
    })
  })
}

export async function until(what, probe, timeoutMs = 20000, everyMs = 100) {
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

export class Driver {
  constructor(port, app, shots = null) {
    this.app = app
    this.shots = shots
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
      capabilities: { alwaysMatch: { 'webkitgtk:browserOptions': { binary: this.app, args: ['--automation'] } } },
    })
    this.session = `/session/${value.sessionId}`
  }
  endSession() {
    return this.call('DELETE', this.session)
  }
  run(script, ...scriptArgs) {
    return this.call('POST', `${this.session}/execute/sync`, { script, args: scriptArgs })
  }
  /** The page's visible text. */
  text() {
    return this.run('return document.body ? document.body.innerText : ""')
  }
  /** Opens a route of the interface as the router's own links do, keeping its entry state. */
  go(route) {
    return this.run(
      'history.pushState(history.state, "", arguments[0]); window.dispatchEvent(new PopStateEvent("popstate", { state: history.state }))',
      route,
    )
  }
  /**
   * Sets a text field (CSS selector) the way typing does: React reads the
   * value through the element's own setter and learns of it from "input".
   */
  fill(css, value) {
    return this.run(
      `const el = document.querySelector(arguments[0])
       if (!el) throw new Error('no ' + arguments[0])
       const proto = el instanceof HTMLTextAreaElement ? HTMLTextAreaElement.prototype : HTMLInputElement.prototype
       Object.getOwnPropertyDescriptor(proto, 'value').set.call(el, arguments[1])
       el.dispatchEvent(new Event('input', { bubbles: true }))`,
      css,
      value,
    )
  }
  /** `fill` for the field whose label reads `label` (e.g. "Title *"). */
  async fillLabelled(label, value) {
    const id = await this.run(
      `const l = [...document.querySelectorAll('label')].find((e) => e.textContent.trim() === arguments[0])
       return l ? l.htmlFor : null`,
      label,
    )
    if (!id) throw new Error(`no field labelled ${label}`)
    return this.fill(`[id="${id}"]`, value)
  }
  /** Clicks the first element matching `selector` whose text is `label`. */
  clickText(selector, label) {
    return this.run(
      `const el = [...document.querySelectorAll(arguments[0])].find(e => e.textContent.trim() === arguments[1])
       if (!el) throw new Error('no ' + arguments[0] + ' reading ' + arguments[1])
       el.click()`,
      selector,
      label,
    )
  }
  // WebKitWebDriver refuses element clicks on this view ("unsupported
  // operation"), so the click is the element's own.
  async click(css) {
    const element = await this.call('POST', `${this.session}/element`, { using: 'css selector', value: css })
    await this.run('arguments[0].click()', element)
  }
  // A full pointer press, for controls that open on pointerdown (menus).
  async press(css) {
    const element = await this.call('POST', `${this.session}/element`, { using: 'css selector', value: css })
    await this.run(
      `const el = arguments[0]
       const init = { bubbles: true, cancelable: true, button: 0, buttons: 1, pointerId: 1, pointerType: 'mouse', isPrimary: true }
       el.dispatchEvent(new PointerEvent('pointerdown', init))
       el.dispatchEvent(new MouseEvent('mousedown', init))
       el.dispatchEvent(new PointerEvent('pointerup', { ...init, buttons: 0 }))
       el.dispatchEvent(new MouseEvent('mouseup', { ...init, buttons: 0 }))
       el.click()`,
      element,
    )
  }
  /**
   * Drags with the primary button from `from` to `to` (points inside the
   * element). WebKitWebDriver refuses pointer actions on this view, so the
   * pointer events are dispatched in the page as a mouse sends them: every
   * one targets the element (a move's target is what lies under the pointer,
   * and the drawing canvas ignores moves whose target is not an element), and
   * the moves are spread over several frames.
   */
  async drag(css, from, to, steps = 6) {
    const send = (type, [x, y], buttons) =>
      this.run(
        `const el = document.querySelector(arguments[0])
         if (!el) throw new Error('no ' + arguments[0])
         const r = el.getBoundingClientRect()
         el.dispatchEvent(new PointerEvent(arguments[1], {
           bubbles: true, cancelable: true, composed: true, pointerId: 1, pointerType: 'mouse', isPrimary: true,
           clientX: r.x + arguments[2], clientY: r.y + arguments[3], button: 0, buttons: arguments[4] }))`,
        css, type, x, y, buttons,
      )
    await send('pointermove', from, 0)
    await send('pointerdown', from, 1)
    for (let i = 1; i <= steps; i++) {
      await sleep(40)
      await send('pointermove', [from[0] + ((to[0] - from[0]) * i) / steps, from[1] + ((to[1] - from[1]) * i) / steps], 1)
    }
    await sleep(40)
    await send('pointerup', to, 0)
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
  /** Calls a command or facility through the page's bridge; a rejection throws with its text. */
  async invoke(name, commandArgs = {}) {
    const r = await this.call('POST', `${this.session}/execute/async`, {
      script:
        'const done = arguments[2]; window.quillvane.invoke(arguments[0], arguments[1]).then(v => done({ ok: v }), e => done({ err: String(e) }))',
      args: [name, commandArgs],
    })
    if ('err' in r) throw new Error(`${name}: ${r.err}`)
    return r.ok
  }
  async screenshot(name) {
    if (!this.shots) return
    mkdirSync(this.shots, { recursive: true })
    const png = await this.call('GET', `${this.session}/screenshot`)
    writeFileSync(path.join(this.shots, `${name}.png`), Buffer.from(png, 'base64'))
  }
}

/**
 * Answers the program's file chooser titled `title` with xdotool (the test
 * must run inside scripts/headless-env's X server): types the whole `path`
 * into its name field and confirms, or presses Escape for a null `path`.
 */
export async function answerDialog(title, path) {
  await until(`the dialog "${title}"`, () => spawnSync('xdotool', ['search', '--limit', '1', '--name', title, 'windowfocus', '--sync']).status === 0, 20000, 200)
  const run = (...args) => {
    const r = spawnSync('xdotool', args)
    if (r.status !== 0) throw new Error(`xdotool ${args.join(' ')}: ${r.stderr}`)
  }
  if (path === null) return run('key', 'Escape')
  run('key', '--clearmodifiers', 'ctrl+a')
  run('type', '--delay', '5', path)
  run('key', 'Return')
}

/** Starts WebKitWebDriver on a free port and answers a client for it. */
export async function startDriver(app, { env = {}, shots = null } = {}) {
  const port = await freePort()
  const driverProcess = start('WebKitWebDriver', [`--port=${port}`], env)
  // The program the driver starts writes its log to the driver's standard
  // output: read it away, or the pipe fills after some 64 KB of records and
  // the program blocks in its next log write.
  driverProcess.stdout.on('data', () => undefined)
  driverProcess.stderr.on('data', () => undefined)
  const driver = new Driver(port, app, shots)
  await until('WebKitWebDriver', () => driver.call('GET', '/status').then((v) => v.ready !== undefined))
  return driver
}

/**
 * A window test's steps and outcome. `step` runs one named step and prints
 * "ok" or "not ok" with the reason, then what `describeFailure` prints (the
 * page text, logs); with `stopOnFailure` a failed step also ends the test's
 * main. `finish(main)` runs main, stops the driver and every program started,
 * prints the totals and exits with the outcome.
 */
export function windowSteps({ describeFailure = async () => {}, stopOnFailure = false } = {}) {
  const results = []
  const reported = new WeakSet()
  async function step(name, body) {
    try {
      await body()
      results.push([name, true])
      console.log(`ok - ${name}`)
    } catch (error) {
      results.push([name, false])
      console.log(`not ok - ${name}: ${error.message}`)
      await Promise.resolve()
        .then(describeFailure)
        .catch(() => undefined)
      if (stopOnFailure) {
        if (error instanceof Object) reported.add(error)
        throw error
      }
    }
  }
  async function finish(main, afterStop = () => {}) {
    let setupFailed = false
    try {
      await main()
    } catch (error) {
      if (!(error instanceof Object && reported.has(error))) {
        setupFailed = true
        console.log(`not ok - setup: ${error?.message ?? error}`)
      }
    }
    stopAll()
    afterStop()
    const passed = results.filter(([, ok]) => ok).length
    const failures = results.length - passed + (setupFailed ? 1 : 0)
    console.log(`${passed} passed, ${failures} failed`)
    process.exit(failures === 0 ? 0 : 1)
  }
  return { step, finish }
}


/**
 * The window tests' arguments: --app, --idp and --screenshots, as paths
 * (defaults under build/), and the rest as given.
 */
export function windowTestArgs(argv = process.argv.slice(2)) {
  const args = Object.fromEntries(
    argv.reduce((pairs, arg, i, all) => (arg.startsWith('--') ? [...pairs, [arg.slice(2), all[i + 1]]] : pairs), []),
  )
  return {
    ...args,
    app: path.resolve(args.app ?? 'build/quillvane'),
    idpBinary: path.resolve(args.idp ?? 'build/qv_dev_idp'),
    shots: args.screenshots ? path.resolve(args.screenshots) : null,
  }
}
