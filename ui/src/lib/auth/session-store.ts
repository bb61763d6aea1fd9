import { create } from 'zustand'
import type { UserInfo } from '@/types/user'

/**
 * The signed-in session, kept outside the React tree: a remount of the
 * provider (the error card's "Try Again" does one) reads the same state and
 * cannot replay the start-up restore, so a signed-out session stays signed
 * out and its token is never written back.
 */
export interface SessionState {
  user: UserInfo | null
  accessToken: string | null
  /** True from the start of the page until the start-up restore has ended. */
  restoring: boolean
  /** True after a successful sign-out: the restore is never run again on this page. */
  signedOut: boolean
}

const initial: SessionState = { user: null, accessToken: null, restoring: true, signedOut: false }

export const useSessionStore = create<SessionState>()(() => ({ ...initial }))

/** Lets tests start the interface afresh. */
export function resetSessionStore(): void {
  useSessionStore.setState({ ...initial }, true)
}
