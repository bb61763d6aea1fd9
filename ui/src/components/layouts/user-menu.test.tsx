import { screen, waitFor } from '@testing-library/react'
import userEvent from '@testing-library/user-event'
import { describe, expect, it, vi } from 'vitest'
import { appVersion } from '@/testing/app-version'
import { signedInBridge, testUser } from '@/testing/fake-bridge'
import { currentLocation, renderApp } from '@/testing/render'
import { displayNameOf, initialsOf } from './user-menu'

async function openMenu(name = testUser.name) {
  await userEvent.click(await screen.findByRole('button', { name: `User menu for ${name}` }))
  return screen.findByRole('menu')
}

describe('user menu', () => {
  it.each([
    [{ name: 'Ada King Lovelace', email: 'ada@example.com' }, 'Ada King Lovelace', 'AK'],
    [{ name: null, email: 'grace.hopper@example.com' }, 'grace.hopper', 'G'],
    [{ name: null, email: null }, 'User', 'U'],
  ])('names %j as %s with initials %s', (user, name, initials) => {
    expect(displayNameOf(user)).toBe(name)
    expect(initialsOf(name)).toBe(initials)
  })

  it('shows the version from the platform and runs one update check at a time', async () => {
    let finish: () => void = () => undefined
    const bridge = signedInBridge().on('check_for_updates', () => new Promise<null>((r) => (finish = () => r(null))))
    renderApp({ route: '/' })
    await openMenu()

    expect(await screen.findByText(`App version ${appVersion}`)).toBeInTheDocument()
    const check = screen.getByTitle('Check for updates')
    // Two presses before any re-render: the second must be ignored.
    check.click()
    check.click()
    await waitFor(() => expect(check).toBeDisabled())
    expect(bridge.callsTo('check_for_updates')).toEqual([{}])

    finish()
    await waitFor(() => expect(check).toBeEnabled())
    expect(bridge.callsTo('plugin:app|version')).toHaveLength(2)
  })

  it('logs a failed check and keeps the version line', async () => {
    signedInBridge().reject('check_for_updates', 'Updater is not available')
    const error = vi.spyOn(console, 'error')
    renderApp({ route: '/' })
    await openMenu()
    await userEvent.click(await screen.findByTitle('Check for updates'))
    await waitFor(() => expect(error).toHaveBeenCalledWith('Failed to check for updates:', 'Updater is not available'))
    expect(screen.getByText(`App version ${appVersion}`)).toBeInTheDocument()
  })

  it('hides the version line when the platform gives none, and leaves out an e-mail equal to the name', async () => {
    signedInBridge({ ...testUser, name: 'ada@example.com', email: 'ada@example.com' }).reject('plugin:app|version', 'denied')
    renderApp({ route: '/' })
    const menu = await openMenu('ada@example.com')
    expect(menu).toHaveTextContent('ada@example.com')
    expect(menu.textContent?.match(/ada@example\.com/g)).toHaveLength(1)
    expect(screen.queryByText(/App version/)).toBeNull()
    expect(screen.queryByText('Upgrade to Pro')).toBeNull()
  })

  it('goes to the account page', async () => {
    signedInBridge()
    renderApp({ route: '/' })
    await openMenu()
    await userEvent.click(screen.getByRole('menuitem', { name: 'Account' }))
    expect(currentLocation()).toBe('/account')
  })
})
