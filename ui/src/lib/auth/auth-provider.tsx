import * as React from 'react'
import { useMutation, useQueryClient, type UseMutationResult } from '@tanstack/react-query'
import { appConfig } from '@/config/env'
import { endAccount } from '@/lib/account-reset'
import type { UserInfo } from '@/types/user'
import { authCommands, type AuthConfig } from './auth-commands'
import { takeEarlyRestore } from './early-restore'
import { resetSessionStore, useSessionStore } from './session-store'

export interface AuthContextValue {
  user: UserInfo | null
  isAuthenticated: boolean
  accessToken: string | null
  loginMutation: UseMutationResult<{ accessToken: string; user: UserInfo }, unknown, void>
  logoutMutation: UseMutationResult<void, unknown, void>
  refreshTokenMutation: UseMutationResult<string, unknown, void>
  isLoading: boolean
}

const AuthContext = React.createContext<AuthContextValue | null>(null)

function authConfig(): AuthConfig {
  // No audience: the interface asks for none.
  return { domain: appConfig.auth.auth0Domain, clientId: appConfig.auth.auth0ClientId }
}

// One restore per start of the interface, however often the provider mounts.
let restoreStarted = false

/** Lets tests start the interface afresh. */
export function resetSessionRestore(): void {
  restoreStarted = false
  restoreDone = Promise.resolve()
  resetSessionStore()
}

async function restoreSession(): Promise<{ accessToken: string; user: UserInfo } | null> {
  try {
    // The page sent these commands already, before this script loaded.
    const early = takeEarlyRestore(authConfig())
    if (early) return await early
    const tokens = await authCommands.refreshAccessToken(authConfig())
    const user = await authCommands.getUserInfo(tokens.accessToken, appConfig.auth.auth0Domain)
    return { accessToken: tokens.accessToken, user }
  } catch {
    console.info('No existing session found')
    return null
  }
}

let restoreDone: Promise<void> = Promise.resolve()

/**
 * Starts the start-up restore once per page (the provider starts it when it
 * mounts, start-up may start it earlier); resolves when it has ended.
 */
export function startSessionRestore(): Promise<void> {
  if (restoreStarted) return restoreDone
  restoreStarted = true
  if (useSessionStore.getState().signedOut) {
    useSessionStore.setState({ restoring: false })
    return restoreDone
  }
  restoreDone = restoreSession().then((session) => {
    // A sign-out cannot overlap the restore (the guard shows the loader), but
    // a signed-out session must never be brought back by a late answer.
    if (session && !useSessionStore.getState().signedOut) {
      useSessionStore.setState({ accessToken: session.accessToken, user: session.user })
    }
    useSessionStore.setState({ restoring: false })
  })
  return restoreDone
}

export function AuthProvider({ children }: { children: React.ReactNode }) {
  const user = useSessionStore((s) => s.user)
  const accessToken = useSessionStore((s) => s.accessToken)
  const isRestoring = useSessionStore((s) => s.restoring)
  const queryClient = useQueryClient()

  React.useEffect(() => {
    void startSessionRestore()
  }, [])

  const loginMutation = useMutation({
    mutationFn: async () => {
      const config = authConfig()
      // Waits for the whole browser step of the sign-in.
      const codeAndRedirect = await authCommands.login(config)
      const tokens = await authCommands.exchangeCodeForTokens(config, codeAndRedirect)
      const profile = await authCommands.getUserInfo(tokens.accessToken, appConfig.auth.auth0Domain)
      return { accessToken: tokens.accessToken, user: profile }
    },
    onSuccess: (session) => {
      useSessionStore.setState({ accessToken: session.accessToken, user: session.user })
    },
    onError: (error) => {
      console.error('Login failed:', error)
      useSessionStore.setState({ accessToken: null, user: null })
    },
  })

  const logoutMutation = useMutation({
    mutationFn: async () => {
      await authCommands.logout()
    },
    onSuccess: () => {
      useSessionStore.setState({ user: null, accessToken: null, signedOut: true })
      // Nothing of the account that signed out may reach the next one.
      endAccount(queryClient)
    },
    onError: (error) => {
      console.error('Logout failed:', error)
    },
  })

  const refreshTokenMutation = useMutation({
    mutationFn: async () => (await authCommands.refreshAccessToken(authConfig())).accessToken,
    onSuccess: (token) => useSessionStore.setState({ accessToken: token }),
    onError: (error) => {
      console.error('Token refresh failed:', error)
      logoutMutation.mutate()
    },
  })

  const value: AuthContextValue = {
    user,
    isAuthenticated: user !== null,
    accessToken,
    loginMutation,
    logoutMutation,
    refreshTokenMutation,
    isLoading: isRestoring || loginMutation.isPending || logoutMutation.isPending,
  }

  return <AuthContext.Provider value={value}>{children}</AuthContext.Provider>
}

export function useAuth(): AuthContextValue {
  const context = React.useContext(AuthContext)
  if (!context) throw new Error('useAuth must be used within an AuthProvider')
  return context
}
