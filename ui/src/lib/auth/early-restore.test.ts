import { afterEach, describe, expect, it } from 'vitest'
import { takeEarlyRestore, type EarlyRestore } from './early-restore'

const config = { domain: 'tenant.example.com', clientId: 'client-1' }
const session = { accessToken: 'at-1', user: { sub: 'auth0|1', name: 'Ada', email: null, emailVerified: null, picture: null } }

function leave(early: EarlyRestore) {
  Object.defineProperty(window, '__quillvaneEarlyRestore', { configurable: true, value: early })
}

describe('the restore sent by the page before the start-up script', () => {
  afterEach(() => {
    delete window.__quillvaneEarlyRestore
  })

  it('is taken once when sent with the same settings', async () => {
    leave({ config, outcome: Promise.resolve({ session }) })
    await expect(takeEarlyRestore(config)).resolves.toEqual(session)
    expect(takeEarlyRestore(config)).toBeNull()
  })

  it('passes the command error on as it came', async () => {
    leave({ config, outcome: Promise.resolve({ error: 'Refresh token not found' }) })
    await expect(takeEarlyRestore(config)).rejects.toBe('Refresh token not found')
  })

  it.each([
    ['another domain', { ...config, domain: 'other.example.com' }],
    ['another client', { ...config, clientId: 'client-2' }],
  ])('is not used when sent for %s', (_name, sentWith) => {
    leave({ config: sentWith, outcome: Promise.resolve({ session }) })
    expect(takeEarlyRestore(config)).toBeNull()
    expect(window.__quillvaneEarlyRestore).toBeUndefined()
  })

  it('is absent when the page sent nothing', () => {
    expect(takeEarlyRestore(config)).toBeNull()
  })
})
