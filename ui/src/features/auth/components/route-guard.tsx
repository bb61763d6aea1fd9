import { Navigate, Outlet, useLocation } from 'react-router'
import { Loader } from '@/components/ui/loader'
import { useSession } from '@/lib/auth/use-session'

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
