// The small form of the schema library: this check runs in the start-up
// script, where the full form would add more than the sign-in screen's code.
import { z } from 'zod/mini'

// The build settings compiled into the interface (VITE_* variables, defaults
// in ui/.env). Checked once when the script loads; anything not listed here
// is dropped.
const envSchema = z.object({
  VITE_API_URL: z.url('Invalid API URL'),
  VITE_LANDING_URL: z.url('Invalid API URL'),
  VITE_AUTH0_DOMAIN: z.string('Invalid identity provider domain'),
  VITE_AUTH0_CLIENT_ID: z.string('Invalid identity provider client id'),
  VITE_POSTHOG_KEY: z.string('Invalid Posthog key').check(z.minLength(1, 'Invalid Posthog key')),
  VITE_POSTHOG_HOST: z.url('Invalid Posthog host'),
  VITE_APP_VERSION: z.optional(z.string()),
  VITE_APP_URL: z.optional(z.string()),
})

export interface AppConfig {
  api: { baseUrl: string }
  auth: { auth0Domain: string; auth0ClientId: string }
  app: { version: string; url: string; isDevelopment: boolean; isProduction: boolean }
  landing: { baseUrl: string }
  posthog: { key: string; host: string }
}

export interface BuildMode {
  mode: string
  isDevelopment: boolean
  isProduction: boolean
}

export const INVALID_ENV_MESSAGE = 'Invalid environment variables, check the console for more details.'

export function parseAppConfig(env: Record<string, unknown>, build: BuildMode): AppConfig {
  const parsed = envSchema.safeParse(env)
  if (!parsed.success) {
    console.error('❌ Invalid environment variables:', z.prettifyError(parsed.error))
    throw new Error(INVALID_ENV_MESSAGE)
  }
  const vars = parsed.data
  const config: AppConfig = {
    api: { baseUrl: vars.VITE_API_URL },
    auth: { auth0Domain: vars.VITE_AUTH0_DOMAIN, auth0ClientId: vars.VITE_AUTH0_CLIENT_ID },
    app: {
      version: vars.VITE_APP_VERSION || '1.0.0',
      url: vars.VITE_APP_URL ?? '',
      isDevelopment: build.isDevelopment,
      isProduction: build.isProduction,
    },
    landing: { baseUrl: vars.VITE_LANDING_URL },
    posthog: { key: vars.VITE_POSTHOG_KEY, host: vars.VITE_POSTHOG_HOST },
  }
  // The analytics key stays out of the console.
  const { key: _key, ...posthogWithoutKey } = config.posthog
  console.info('🔧 Config loaded:', {
    mode: build.mode,
    isDev: build.isDevelopment,
    isProd: build.isProduction,
    config: { ...config, posthog: posthogWithoutKey },
  })
  return Object.freeze(config)
}

export const appConfig: AppConfig = parseAppConfig(import.meta.env, {
  mode: import.meta.env.MODE,
  isDevelopment: import.meta.env.DEV,
  isProduction: import.meta.env.PROD,
})
