import { Navigate, Outlet, useLocation } from 'react-router'
import { AppLayout } from '@/components/layouts/app-layout'
import { Loader } from '@/components/ui/loader'
import { useSession } from '@/lib/auth/use-session'

export function RouteGuard() {
  const { user, isLoading } = useSession()
  const location = useLocation()
  if (isLoading) return <Loader loading fullScreen size="lg" />
  if (!user) return <Navigate to="/login" replace state={{ from: location }} />
  return (
    <AppLayout>
      <Outlet />
    </AppLayout>
  )
}
