import { Navigate, Outlet, useLocation } from 'react-router'
import { Loader } from '@/components/ui/loader'
import { routes } from '@/config/paths'
import { useSession } from '@/lib/auth/use-session'
import type { SessionState } from '@/lib/auth/session-store'

/**
 * Start-up's share of the guard: when the session is already settled as
 * signed out before the first render, the page starts at the sign-in page
 * instead of rendering a guarded path only to be sent there. Only the
 * sign-in page is unguarded.
 */
export function startSignedOutAtSignIn(session: Pick<SessionState, 'restoring' | 'user'>): void {
  if (session.restoring || session.user || window.location.pathname === routes.login) return
  window.history.replaceState(null, '', routes.login)
}

/**
 * Guards only: the loader while the session is being settled, the sign-in page
 * for a signed-out user, otherwise the matched child route (which chooses its
 * own layout).
 */
export function RouteGuard() {
  const { user, isLoading } = useSession()
  const location = useLocation()
  if (isLoading) return <Loader loading fullScreen size="lg" />
  if (!user) return <Navigate to="/login" replace state={{ from: location }} />
  return <Outlet />
}
