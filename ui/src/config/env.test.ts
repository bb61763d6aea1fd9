import { describe, expect, it, vi } from 'vitest'
import { appVersion } from '@/testing/app-version'
import { INVALID_ENV_MESSAGE, parseAppConfig } from './env'

const valid = {
  VITE_API_URL: 'https://api.example.com',
  VITE_LANDING_URL: 'https://example.com',
  VITE_AUTH0_DOMAIN: 'tenant.example.com',
  VITE_AUTH0_CLIENT_ID: 'client-123',
  VITE_POSTHOG_KEY: 'phc_secretkey',
  VITE_POSTHOG_HOST: 'https://eu.i.posthog.com',
  VITE_APP_VERSION: `v${appVersion}`,
}
const release = { mode: 'production', isDevelopment: false, isProduction: true }

function failureOf(env: Record<string, unknown>) {
  const error = vi.spyOn(console, 'error').mockImplementation(() => undefined)
  vi.spyOn(console, 'info').mockImplementation(() => undefined)
  let thrown: unknown
  try {
    parseAppConfig(env, release)
  } catch (e) {
    thrown = e
  }
  return { thrown, logged: error.mock.calls }
}

describe('build configuration check', () => {
  it.each([
    ['web-API address', { VITE_API_URL: 'not a url' }, 'Invalid API URL'],
    ['landing address', { VITE_LANDING_URL: 'nope' }, 'Invalid API URL'],
    ['empty analytics key', { VITE_POSTHOG_KEY: '' }, 'Invalid Posthog key'],
    ['missing analytics key', { VITE_POSTHOG_KEY: undefined }, 'Invalid Posthog key'],
    ['analytics host', { VITE_POSTHOG_HOST: 'eu.i.posthog.com' }, 'Invalid Posthog host'],
  ])('refuses a bad %s', (_what, change, problem) => {
    const { thrown, logged } = failureOf({ ...valid, ...change })
    expect(thrown).toBeInstanceOf(Error)
    expect((thrown as Error).message).toBe(INVALID_ENV_MESSAGE)
    expect(INVALID_ENV_MESSAGE).toBe('Invalid environment variables, check the console for more details.')
    expect(logged).toHaveLength(1)
    expect(logged[0][0]).toBe('❌ Invalid environment variables:')
    expect(String(logged[0][1])).toContain(problem)
  })

  it('groups the settings, defaults the version and keeps the key out of the console', () => {
    const info = vi.spyOn(console, 'info').mockImplementation(() => undefined)
    const { VITE_APP_VERSION: _dropped, ...withoutVersion } = valid
    const config = parseAppConfig({ ...withoutVersion, UNRELATED: 'x' }, release)

    expect(config).toEqual({
      api: { baseUrl: 'https://api.example.com' },
      auth: { auth0Domain: 'tenant.example.com', auth0ClientId: 'client-123' },
      app: { version: '1.0.0', url: '', isDevelopment: false, isProduction: true },
      landing: { baseUrl: 'https://example.com' },
      posthog: { key: 'phc_secretkey', host: 'https://eu.i.posthog.com' },
    })
    expect(info).toHaveBeenCalledTimes(1)
    const [label, record] = info.mock.calls[0]
    expect(label).toBe('🔧 Config loaded:')
    expect(record).toMatchObject({ mode: 'production', isDev: false, isProd: true })
    expect(record.config.app.version).toBe('1.0.0')
    expect(JSON.stringify(record)).not.toContain('phc_secretkey')
  })

  it('accepts the defaults a fresh checkout builds with', () => {
    vi.spyOn(console, 'info').mockImplementation(() => undefined)
    expect(() => parseAppConfig(import.meta.env, release)).not.toThrow()
  })
})
