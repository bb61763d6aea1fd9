// Starting the program signed in, for the window tests that need a user:
// the stand-in identity provider and browser come from idp.mjs.
import { readFileSync } from 'node:fs'
import path from 'node:path'
import { installFakeBrowser, startIdp } from './idp.mjs'
import { startDriver, until } from './webdriver.mjs'

export { installFakeBrowser, startIdp }

/** The stand-in identity provider's user. */
export const DEV_USER = 'auth0|quillvane-dev-user'

export function requireHeadlessEnv() {
  if (!process.env.XDG_DATA_HOME || !process.env.QV_HEADLESS_ROOT) {
    console.error('Run this inside scripts/headless-env: it changes the default browser of the session.')
    process.exit(2)
  }
}

export const userMenuLabel = (driver) =>
  driver.run('const b = document.querySelector("[aria-label^=\'User menu for \']"); return b ? b.getAttribute("aria-label") : null')

/** Presses "Sign in securely" and waits for the signed-in layout. */
export async function signIn(driver) {
  await until('the sign-in screen', async () => (await driver.text()).includes('Welcome Back'))
  await driver.click('button[data-slot=button]')
  return until('the layout', () => userMenuLabel(driver), 30000)
}

/**
 * The stand-in identity provider and browser started, the program started
 * under the driver with the provider's certificate trusted, and signed in:
 * the driver, in the signed-in layout.
 */
export async function startSignedIn(app, idpBinary, { shots = null } = {}) {
  const ca = await startIdp(idpBinary)
  installFakeBrowser(ca)
  const driver = await startDriver(app, { env: { QUILLVANE_EXTRA_CA_FILE: ca }, shots })
  await driver.newSession()
  await signIn(driver)
  return driver
}

/** The stand-in user's item titled `title` (among the first 50 matching `filters`), or undefined. */
export async function findItem(driver, title, filters = {}) {
  const items = await driver.invoke('get_knowledge_items', { userId: DEV_USER, limit: 50, offset: 0, filters })
  return items?.find((item) => item.title === title)
}

/**
 * The in-page helper `press(el)` for a PAGE_HELPERS object literal: a whole
 * pointer press, for the kit's menus and selects that open on pointerdown
 * rather than on click.
 */
export const PRESS_IN_PAGE = `  press(el) {
    const init = { bubbles: true, cancelable: true, button: 0, buttons: 1, pointerId: 1, pointerType: 'mouse', isPrimary: true }
    el.dispatchEvent(new PointerEvent('pointerdown', init))
    el.dispatchEvent(new MouseEvent('mousedown', init))
    el.dispatchEvent(new PointerEvent('pointerup', { ...init, buttons: 0 }))
    el.dispatchEvent(new MouseEvent('mouseup', { ...init, buttons: 0 }))
    el.click()
  },`

/** What a failed step prints besides its reason: the end of the page's text and of the program's log. */
export async function reportPageAndLog(pageText, logLines) {
  const page = await Promise.resolve().then(pageText).catch(() => null)
  if (page) console.log(`# page text (end): ${page.replace(/\s+/g, ' ').slice(-600)}`)
  try {
    const log = readFileSync(path.join(process.env.XDG_STATE_HOME, 'com.quillvane.app', 'Quillvane.log'), 'utf8')
    console.log(`# program log (end):\n${log.split('\n').filter((l) => l.startsWith('[')).slice(-logLines).join('\n')}`)
  } catch {
    // no log yet
  }
}
