// Starting the program signed in, for the window tests that need a user:
// the stand-in identity provider and browser come from idp.mjs.
import { until } from './webdriver.mjs'

export { installFakeBrowser, startIdp } from './idp.mjs'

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

/** The stand-in user's item titled `title` (among the first 50 matching `filters`), or undefined. */
export async function findItem(driver, title, filters = {}) {
  const items = await driver.invoke('get_knowledge_items', { userId: DEV_USER, limit: 50, offset: 0, filters })
  return items?.find((item) => item.title === title)
}
