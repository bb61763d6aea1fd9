import { screen, waitFor } from '@testing-library/react'
import userEvent from '@testing-library/user-event'
import { describe, expect, it, vi } from 'vitest'
import { appConfig } from '@/config/env'
import { installFakeBridge, signedInBridge, signedOutBridge, testUser } from '@/testing/fake-bridge'
import { currentLocation, renderApp, startApp } from '@/testing/render'

const config = { domain: appConfig.auth.auth0Domain, clientId: appConfig.auth.auth0ClientId }

// Records, from now on, whether the sign-in screen or the loader was ever in
// the page, however briefly.
function watchScreens() {
  const seen = { signIn: false, loader: false }
  const look = () => {
    if (document.body.textContent?.includes('Welcome Back')) seen.signIn = true
    if (document.querySelector('[role=status]')) seen.loader = true
  }
  const observer = new MutationObserver(look)
  observer.observe(document.body, { subtree: true, childList: true, characterData: true })
  return {
    seen: () => {
      look()
      observer.disconnect()
      return seen
    },
  }
}

describe('restore at start', () => {
  it('restores a stored session without showing the sign-in page, even for a moment', async () => {
    const bridge = signedInBridge()
    const screens = watchScreens()
    renderApp({ route: '/items/code-snippet' })

    expect(await screen.findByRole('button', { name: `User menu for ${testUser.name}` })).toBeInTheDocument()
    expect(screens.seen().signIn).toBe(false)
    expect(currentLocation()).toBe('/items/code-snippet')
    expect(bridge.callsTo('refresh_access_token')).toEqual([{ config }])
    expect(bridge.callsTo('get_user_info')).toEqual([{ accessToken: 'access-1', domain: config.domain }])
    // The token is kept for the web-API client, in the credential store only.
    await waitFor(() =>
      expect(bridge.callsTo('plugin:credentials|set')).toEqual([{ account: 'access_token', secret: 'access-1' }]),
    )
  })

  it('takes the restore the page sent before the start-up script instead of sending it again', async () => {
    const bridge = installFakeBridge()
    Object.defineProperty(window, '__quillvaneEarlyRestore', {
      configurable: true,
      value: { config, outcome: Promise.resolve({ session: { accessToken: 'early-1', user: testUser } }) },
    })
    renderApp({ route: '/' })

    expect(await screen.findByRole('button', { name: `User menu for ${testUser.name}` })).toBeInTheDocument()
    expect(bridge.callsTo('refresh_access_token')).toEqual([])
    expect(bridge.callsTo('get_user_info')).toEqual([])
    await waitFor(() =>
      expect(bridge.callsTo('plugin:credentials|set')).toEqual([{ account: 'access_token', secret: 'early-1' }]),
    )
  })

  it.each([
    ['a stored session', () => signedInBridge(), () => screen.findByRole('button', { name: /^User menu for / }), false],
    ['no stored session', () => signedOutBridge(), () => screen.findByText('Welcome Back'), true],
  ])('with %s answered before the first render, shows its screen and never the other', async (_case, makeBridge, shown, signIn) => {
    makeBridge()
    const screens = watchScreens()
    await startApp({ route: '/' })

    expect(await shown()).toBeInTheDocument()
    const seen = screens.seen()
    expect(seen.signIn).toBe(signIn)
    // The session was settled before the first render: no guard loader.
    if (signIn) expect(seen.loader).toBe(false)
  })

  it.each([
    ['no refresh token', () => signedOutBridge()],
    [
      'a refused profile',
      () =>
        installFakeBridge()
          .answer('refresh_access_token', { accessToken: 'a' })
          .reject('get_user_info', 'Failed to get user info: 401'),
    ],
  ])('lands on the sign-in page after %s', async (_case, makeBridge) => {
    makeBridge()
    const info = vi.spyOn(console, 'info')
    renderApp({ route: '/settings' })

    expect(await screen.findByText('Welcome Back')).toBeInTheDocument()
    expect(currentLocation()).toBe('/login')
    expect(info).toHaveBeenCalledWith('No existing session found')
    expect(screen.getByRole('button', { name: 'Sign in securely' })).toBeEnabled()
  })
})

describe('sign-in', () => {
  it('runs login, the token exchange and the profile read with their exact arguments, then shows "/"', async () => {
    const loginResult = { code: 'the|code', redirectUri: 'http://localhost:8000/callback' }
    const bridge = signedOutBridge()
      .answer('login', loginResult)
      .answer('exchange_code_for_tokens', { accessToken: 'fresh-token', expiresIn: 86400 })
      .answer('get_user_info', testUser)
    renderApp({ route: '/account' })

    await userEvent.click(await screen.findByRole('button', { name: 'Sign in securely' }))

    expect(await screen.findByRole('button', { name: `User menu for ${testUser.name}` })).toBeInTheDocument()
    expect(currentLocation()).toBe('/')
    expect(bridge.callsTo('login')).toEqual([{ config }])
    expect(bridge.callsTo('exchange_code_for_tokens')).toEqual([
      { config, codeAndRedirect: loginResult },
    ])
    expect(bridge.callsTo('get_user_info')).toEqual([{ accessToken: 'fresh-token', domain: config.domain }])
    const order = bridge.names().filter((n) => ['login', 'exchange_code_for_tokens', 'get_user_info'].includes(n))
    expect(order).toEqual(['login', 'exchange_code_for_tokens', 'get_user_info'])
  })

  it('shows the fallback text for a plain-text rejection and enables the button again', async () => {
    let fail: (text: string) => void = () => undefined
    signedOutBridge().on('login', () => new Promise((_resolve, reject) => (fail = reject)))
    const error = vi.spyOn(console, 'error')
    renderApp({ route: '/login' })

    await userEvent.click(await screen.findByRole('button', { name: 'Sign in securely' }))
    const pending = await screen.findByRole('button', { name: 'Opening browser...' })
    expect(pending).toBeDisabled()

    fail('Login timed out after 300 seconds')
    expect(await screen.findByText('Authentication failed. Please try again.')).toBeInTheDocument()
    expect(screen.queryByText(/timed out/)).toBeNull()
    expect(screen.getByRole('button', { name: 'Sign in securely' })).toBeEnabled()
    expect(error).toHaveBeenCalledWith('Login failed:', 'Login timed out after 300 seconds')
  })
})

describe('sign-out', () => {
  it('clears the token, signs out to /login, and does not restore again', async () => {
    const bridge = signedInBridge().answer('logout', null).answer('plugin:credentials|delete', null)
      .answer('plugin:store|load', 1).answer('plugin:store|has', false)
    localStorage.setItem('avatarUrl', 'https://example.com/a.png')
    renderApp({ route: '/' })

    await userEvent.click(await screen.findByRole('button', { name: `User menu for ${testUser.name}` }))
    await userEvent.click(await screen.findByRole('menuitem', { name: 'Log Out' }))

    expect(await screen.findByText('Welcome Back')).toBeInTheDocument()
    expect(currentLocation()).toBe('/login')
    expect(localStorage.getItem('avatarUrl')).toBeNull()
    expect(bridge.callsTo('logout')).toEqual([{}])
    expect(bridge.callsTo('plugin:credentials|delete')).toEqual([{ account: 'access_token' }])
    expect(bridge.callsTo('refresh_access_token')).toHaveLength(1)
  })

  it('removes the avatar and moves to /login even when the command fails; the session then returns to "/"', async () => {
    signedInBridge().reject('logout', 'boom').answer('plugin:credentials|delete', null)
      .answer('plugin:store|load', 1).answer('plugin:store|has', false)
    localStorage.setItem('avatarUrl', 'https://example.com/a.png')
    const error = vi.spyOn(console, 'error')
    renderApp({ route: '/settings' })

    await userEvent.click(await screen.findByRole('button', { name: `User menu for ${testUser.name}` }))
    await userEvent.click(await screen.findByRole('menuitem', { name: 'Log Out' }))

    await waitFor(() => expect(currentLocation()).toBe('/'))
    expect(localStorage.getItem('avatarUrl')).toBeNull()
    expect(error).toHaveBeenCalledWith('Logout failed:', 'boom')
    expect(error).toHaveBeenCalledWith('Logout error:', 'boom')
  })
})
