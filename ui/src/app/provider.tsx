import * as React from 'react'
import { useNavigate } from 'react-router'
import { QueryClientProvider, type QueryClient } from '@tanstack/react-query'
import { ReactQueryDevtools } from '@tanstack/react-query-devtools'
import { AppErrorBoundary } from '@/components/errors/app-error-boundary'
import { ThemeProvider } from '@/components/theme-provider'
import { Loader } from '@/components/ui/loader'
import { Toaster } from '@/components/ui/sonner'
import { AuthProvider } from '@/lib/auth/auth-provider'
import { AppRoutes } from './routes'

function RoutedErrorBoundary({ children }: { children: React.ReactNode }) {
  const navigate = useNavigate()
  return <AppErrorBoundary onGoHome={() => navigate('/')}>{children}</AppErrorBoundary>
}

/** Everything inside the router, outermost first. */
export function AppProvider({ queryClient, children }: { queryClient: QueryClient; children?: React.ReactNode }) {
  return (
    <RoutedErrorBoundary>
      <QueryClientProvider client={queryClient}>
        <AuthProvider>
          {children ?? (
            <ThemeProvider defaultTheme="dark" storageKey="vite-ui-theme">
              <React.Suspense fallback={<Loader loading fullScreen size="lg" />}>
                <AppRoutes />
              </React.Suspense>
            </ThemeProvider>
          )}
          <Toaster />
        </AuthProvider>
        <ReactQueryDevtools initialIsOpen={false} />
      </QueryClientProvider>
    </RoutedErrorBoundary>
  )
}
