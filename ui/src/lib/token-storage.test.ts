import { beforeEach, describe, expect, it, vi } from 'vitest'
import { installFakeBridge, type FakeBridge } from '@/testing/fake-bridge'
import { TokenStorage } from './token-storage'

// A credential store and one "auth.json" store file behind the fake bridge.
function hostWith({ credential, legacy }: { credential?: string; legacy?: unknown }) {
  const secrets = new Map<string, string>()
  if (credential) secrets.set('access_token', credential)
  const file = new Map<string, unknown>()
  if (legacy !== undefined) file.set('auth0_access_token', legacy)
  let saved = 0
  const bridge = installFakeBridge()
    .on('plugin:credentials|get', ({ account }) => secrets.get(account as string) ?? null)
    .on('plugin:credentials|set', ({ account, secret }) => {
      secrets.set(account as string, secret as string)
      return null
    })
    .on('plugin:credentials|delete', ({ account }) => {
      secrets.delete(account as string)
      return null
    })
    .answer('plugin:store|load', 7)
    .on('plugin:store|get', ({ key }) => [file.get(key as string) ?? null, file.has(key as string)])
    .on('plugin:store|has', ({ key }) => file.has(key as string))
    .on('plugin:store|delete', ({ key }) => file.delete(key as string))
    .on('plugin:store|save', () => {
      saved += 1
      return null
    })
  return { bridge, secrets, file, saves: () => saved }
}

describe('TokenStorage', () => {
  let storage: TokenStorage
  beforeEach(() => {
    storage = new TokenStorage()
  })

  it('moves a legacy token out of auth.json into the credential store, once', async () => {
    const host = hostWith({ legacy: 'legacy-token' })

    expect(await storage.getToken()).toBe('legacy-token')
    expect(host.secrets.get('access_token')).toBe('legacy-token')
    expect(host.file.has('auth0_access_token')).toBe(false)
    expect(host.saves()).toBe(1)
    expect(host.bridge.callsTo('plugin:store|load')).toEqual([{ path: 'auth.json' }])

    // Second read comes from the credential store; the file is not touched again.
    expect(await storage.getToken()).toBe('legacy-token')
    expect(host.saves()).toBe(1)
    expect(host.bridge.callsTo('plugin:store|load')).toHaveLength(1)
  })

  it('prefers the credential store and leaves the file alone', async () => {
    const host = hostWith({ credential: 'stored', legacy: 'old' })
    expect(await storage.getToken()).toBe('stored')
    expect(host.file.get('auth0_access_token')).toBe('old')
    expect(host.bridge.names()).toEqual(['plugin:credentials|get'])
  })

  it('answers null with neither', async () => {
    hostWith({})
    expect(await storage.getToken()).toBeNull()
  })

  it('sets and clears the token, removing a legacy key too', async () => {
    const host = hostWith({ legacy: 'old' })
    await storage.setToken('fresh')
    expect(host.secrets.get('access_token')).toBe('fresh')
    await storage.clearToken()
    expect(host.secrets.has('access_token')).toBe(false)
    expect(host.file.has('auth0_access_token')).toBe(false)
    expect(host.saves()).toBe(1)
  })

  it('never lets a failure reach the caller, and never logs the token', async () => {
    const bridge: FakeBridge = installFakeBridge()
      .reject('plugin:credentials|get', 'keyring locked')
      .reject('plugin:credentials|set', 'keyring locked')
      .reject('plugin:credentials|delete', 'keyring locked')
    const error = vi.spyOn(console, 'error').mockImplementation(() => undefined)

    expect(await storage.getToken()).toBeNull()
    await expect(storage.setToken('secret-token-value')).resolves.toBeUndefined()
    await expect(storage.clearToken()).resolves.toBeUndefined()

    expect(error.mock.calls.map((c) => c[0])).toEqual([
      'Error reading the access token:',
      'Error saving the access token:',
      'Error clearing the access token:',
    ])
    expect(JSON.stringify(error.mock.calls)).not.toContain('secret-token-value')
    expect(bridge.callsTo('plugin:credentials|set')).toEqual([{ account: 'access_token', secret: 'secret-token-value' }])
  })
})
