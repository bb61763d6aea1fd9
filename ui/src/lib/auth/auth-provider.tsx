import * as React from 'react'
import { useMutation, type UseMutationResult } from '@tanstack/react-query'
import { appConfig } from '@/config/env'
import type { UserInfo } from '@/types/user'
import { authCommands, type AuthConfig } from './auth-commands'
import { takeEarlyRestore } from './early-restore'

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

// One restore per start of the interface, even when a development build mounts
// the provider twice.
let restoreStarted = false

/** Lets tests start the interface afresh. */
export function resetSessionRestore(): void {
  restoreStarted = false
  restorePromise = null
}

let restorePromise: Promise<{ accessToken: string; user: UserInfo } | null> | null = null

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

export function AuthProvider({ children }: { children: React.ReactNode }) {
  const [user, setUser] = React.useState<UserInfo | null>(null)
  const [accessToken, setAccessToken] = React.useState<string | null>(null)
  const [isRestoring, setIsRestoring] = React.useState(true)
  const signedOut = React.useRef(false)

  React.useEffect(() => {
    if (signedOut.current) {
      setIsRestoring(false)
      return
    }
    let active = true
    if (!restoreStarted) {
      restoreStarted = true
      restorePromise = restoreSession()
    }
    void restorePromise?.then((session) => {
      if (!active) return
      if (session) {
        setAccessToken(session.accessToken)
        setUser(session.user)
      }
      setIsRestoring(false)
    })
    return () => {
      active = false
    }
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
      setAccessToken(session.accessToken)
      setUser(session.user)
    },
    onError: (error) => {
      console.error('Login failed:', error)
      setUser(null)
      setAccessToken(null)
    },
  })

  const logoutMutation = useMutation({
    mutationFn: async () => {
      await authCommands.logout()
    },
    onSuccess: () => {
      setUser(null)
      setAccessToken(null)
      signedOut.current = true
    },
    onError: (error) => {
      console.error('Logout failed:', error)
    },
  })

  const refreshTokenMutation = useMutation({
    mutationFn: async () => (await authCommands.refreshAccessToken(authConfig())).accessToken,
    onSuccess: (token) => setAccessToken(token),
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
