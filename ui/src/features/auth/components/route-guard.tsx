import { Navigate, Outlet, useLocation } from 'react-router'
import { AppLayout } from '@/components/layouts/app-layout'
import { ContextSidebarPlace } from '@/features/context-sidebar/components/context-sidebar-place'
import { Loader } from '@/components/ui/loader'
import { useSession } from '@/lib/auth/use-session'

export function RouteGuard() {
  const { user, isLoading } = useSession()
  const location = useLocation()
  if (isLoading) return <Loader loading fullScreen size="lg" />
  if (!user) return <Navigate to="/login" replace state={{ from: location }} />
  return (
    <AppLayout contextSidebar={<ContextSidebarPlace />}>
      <Outlet />
    </AppLayout>
  )
}
