import * as React from 'react'
import { useNavigate } from 'react-router'
import { tokenStorage } from '@/lib/token-storage'
import { useAuth } from './auth-provider'

// Several screens read the session at once; the credential store is written
// once per token, not once per reader.
let storedToken: string | null = null

/** Lets tests start the interface afresh. */
export function resetStoredToken(): void {
  storedToken = null
}

/** The session as every screen reads it. */
export function useSession() {
  const { user, isAuthenticated, accessToken, isLoading, loginMutation, logoutMutation, refreshTokenMutation } = useAuth()
  const navigate = useNavigate()

  React.useEffect(() => {
    if (!isAuthenticated || !accessToken || storedToken === accessToken) return
    storedToken = accessToken
    tokenStorage.setToken(accessToken).catch((error: unknown) => {
      console.error('Failed to set up token provider:', error)
    })
  }, [isAuthenticated, accessToken])

  const getToken = React.useCallback(async (): Promise<string> => {
    if (!user) throw new Error('User not authenticated')
    if (accessToken) return accessToken
    try {
      return await refreshTokenMutation.mutateAsync()
    } catch (error) {
      console.error('Failed to get token:', error)
      throw error
    }
  }, [user, accessToken, refreshTokenMutation])

  const login = React.useCallback(async () => {
    try {
      await loginMutation.mutateAsync()
    } catch (error) {
      console.error('Login error:', error)
      throw error
    }
  }, [loginMutation])

  const logout = React.useCallback(async () => {
    try {
      storedToken = null
      await tokenStorage.clearToken()
      await logoutMutation.mutateAsync()
      navigate('/login')
    } catch (error) {
      console.error('Logout error:', error)
    }
  }, [logoutMutation, navigate])

  return {
    user,
    isAuthenticated,
    isLoading: isLoading || refreshTokenMutation.isPending,
    getToken,
    login,
    logout,
    loginError: loginMutation.error ?? null,
    logoutError: logoutMutation.error ?? null,
    refreshError: refreshTokenMutation.error ?? null,
  }
}
