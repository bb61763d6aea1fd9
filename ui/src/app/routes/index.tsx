import { lazy } from 'react'
import { Route, Routes } from 'react-router'
import { routes } from '@/config/paths'
import { NotFoundPage } from '@/components/errors/not-found-page'
import { RouteGuard } from '@/features/auth/components/route-guard'
import { ScreenPlace } from './screen-place'

const LoginPage = lazy(() => import('@/features/auth/components/login-page').then((m) => ({ default: m.LoginPage })))
const AccountPage = lazy(() => import('@/features/account/components/account-page').then((m) => ({ default: m.AccountPage })))
const SettingsPage = lazy(() => import('@/features/account/components/settings-page').then((m) => ({ default: m.SettingsPage })))

export function AppRoutes() {
  return (
    <Routes>
      <Route path={routes.login} element={<LoginPage />} />
      <Route element={<RouteGuard />}>
        <Route path={routes.home} element={<ScreenPlace name="Knowledge Hub" />} />
        <Route path={routes.items}>
          <Route path={routes.dashboardKowledgeItem} element={<ScreenPlace name="Knowledge Hub" />} />
          <Route path={routes.createKnowledgeItem} element={<ScreenPlace name="Create item" />} />
          <Route path={routes.viewKnowledgeItem} element={<ScreenPlace name="Item" />} />
          <Route path={routes.editKnowledgeItem} element={<ScreenPlace name="Edit item" />} />
        </Route>
        <Route path={routes.account} element={<AccountPage />} />
        <Route path={routes.settings} element={<SettingsPage />} />
        <Route path="*" element={<NotFoundPage />} />
      </Route>
    </Routes>
  )
}
