import * as React from 'react'
import { render } from '@testing-library/react'
import { MemoryRouter, useLocation } from 'react-router'
import { QueryClient } from '@tanstack/react-query'
import { AppProvider } from '@/app/provider'
import { SignedInProviders } from '@/app/signed-in-area'
import { resetAccountStores } from '@/lib/account-reset'
import { resetSessionRestore, startSessionRestore } from '@/lib/auth/auth-provider'
import { resetStoredToken } from '@/lib/auth/use-session'

export function createTestQueryClient(): QueryClient {
  return new QueryClient({ defaultOptions: { queries: { retry: false }, mutations: { retry: false } } })
}

let currentPath = ''

function LocationProbe() {
  const location = useLocation()
  currentPath = location.pathname
  return null
}

/** The path the router shows now. */
export function currentLocation(): string {
  return currentPath
}

/**
 * Starts the interface as the program does: the session restore first, the
 * first render once it has ended.
 */
export async function startApp({ route = '/' }: { route?: string } = {}) {
  resetSessionRestore()
  resetStoredToken()
  resetAccountStores()
  await startSessionRestore()
  const queryClient = createTestQueryClient()
  const result = render(
    <MemoryRouter initialEntries={[route]}>
      <LocationProbe />
      <AppProvider queryClient={queryClient} />
    </MemoryRouter>,
  )
  return { ...result, queryClient }
}

/**
 * Renders the whole interface at `route`, or `children` in place of its
 * routes with the signed-in area's providers (modal host, command palette).
 */
export function renderApp({ route = '/', children }: { route?: string; children?: React.ReactNode } = {}) {
  resetSessionRestore()
  resetStoredToken()
  resetAccountStores()
  const queryClient = createTestQueryClient()
  const result = render(
    <MemoryRouter initialEntries={[route]}>
      <LocationProbe />
      <AppProvider queryClient={queryClient}>
        {children === undefined ? undefined : <SignedInProviders>{children}</SignedInProviders>}
      </AppProvider>
    </MemoryRouter>,
  )
  return { ...result, queryClient }
}
