import { setBridge, type Bridge, type InvokeArgs } from '@/lib/bridge'
import { appVersion } from './app-version'

type Handler = (args: InvokeArgs) => unknown

/**
 * Stands in for the host's bridge: records every call and answers from the
 * handlers a test gives. Like the host, it rejects with a plain string, and a
 * name without a handler is rejected as the host rejects an unknown command.
 */
export class FakeBridge implements Bridge {
  readonly calls: Array<{ name: string; args: InvokeArgs }> = []
  private readonly handlers = new Map<string, Handler>()

  on(name: string, handler: Handler): this {
    this.handlers.set(name, handler)
    return this
  }

  /** A handler that answers `value` every time. */
  answer(name: string, value: unknown): this {
    return this.on(name, () => value)
  }

  /** A handler that rejects with the plain text `text` every time. */
  reject(name: string, text: string): this {
    return this.on(name, () => Promise.reject(text))
  }

  async invoke(name: string, args: InvokeArgs = {}): Promise<unknown> {
    // Copy as the real bridge would serialise it, so later changes by the
    // caller do not alter what was recorded.
    const sent = JSON.parse(JSON.stringify(args)) as InvokeArgs
    this.calls.push({ name, args: sent })
    const handler = this.handlers.get(name)
    if (!handler) throw `Command ${name} not found`
    return await handler(sent)
  }

  callsTo(name: string): InvokeArgs[] {
    return this.calls.filter((c) => c.name === name).map((c) => c.args)
  }

  names(): string[] {
    return this.calls.map((c) => c.name)
  }
}

export function installFakeBridge(): FakeBridge {
  const bridge = new FakeBridge()
  setBridge(bridge)
  return bridge
}

/** A bridge on which the app's start-up calls succeed for a signed-in user. */
export const testUser = {
  sub: 'auth0|user-1',
  name: 'Ada Lovelace',
  email: 'ada@example.com',
  emailVerified: true,
  picture: null,
}

export function signedInBridge(user: typeof testUser | Record<string, unknown> = testUser): FakeBridge {
  return installFakeBridge()
    .answer('refresh_access_token', { accessToken: 'access-1' })
    .answer('get_user_info', user)
    .answer('plugin:app|version', appVersion)
    .answer('plugin:credentials|set', null)
}

export function signedOutBridge(): FakeBridge {
  return installFakeBridge()
    .reject('refresh_access_token', 'No refresh token found')
    .answer('plugin:app|version', appVersion)
    .answer('plugin:credentials|set', null)
}
