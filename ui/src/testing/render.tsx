import * as React from 'react'
import { render } from '@testing-library/react'
import { MemoryRouter, useLocation } from 'react-router'
import { QueryClient } from '@tanstack/react-query'
import { AppProvider } from '@/app/provider'
import { resetAccountStores } from '@/lib/account-reset'
import { resetSessionRestore } from '@/lib/auth/auth-provider'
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

/** Renders the whole interface (or `children` in its place) at `route`. */
export function renderApp({ route = '/', children }: { route?: string; children?: React.ReactNode } = {}) {
  resetSessionRestore()
  resetStoredToken()
  resetAccountStores()
  const queryClient = createTestQueryClient()
  const result = render(
    <MemoryRouter initialEntries={[route]}>
      <LocationProbe />
      <AppProvider queryClient={queryClient}>{children}</AppProvider>
    </MemoryRouter>,
  )
  return { ...result, queryClient }
}
