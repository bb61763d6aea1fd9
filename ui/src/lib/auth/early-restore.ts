import type { UserInfo } from '@/types/user'
import type { AuthConfig } from './auth-commands'

export interface RestoredSession {
  accessToken: string
  user: UserInfo
}

/**
 * What the page's inline script (see firstScreen in vite.config.ts) left:
 * the settings its commands were sent with and their outcome, which always
 * settles as a value.
 */
export interface EarlyRestore {
  config: AuthConfig
  outcome: Promise<{ session: RestoredSession } | { error: unknown }>
}

declare global {
  interface Window {
    __quillvaneEarlyRestore?: EarlyRestore
  }
}

/**
 * The session restore the page sent before the start-up script loaded, when
 * it was sent with these settings; taken once. Resolves with the session or
 * rejects with the command's error, as the restore's own commands would.
 */
export function takeEarlyRestore(config: AuthConfig): Promise<RestoredSession> | null {
  const early = window.__quillvaneEarlyRestore
  if (!early) return null
  delete window.__quillvaneEarlyRestore
  if (early.config?.domain !== config.domain || early.config?.clientId !== config.clientId) return null
  return early.outcome.then((outcome) => {
    if ('session' in outcome) return outcome.session
    throw outcome.error
  })
}
