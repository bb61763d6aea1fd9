import { lazy, Suspense, type ReactNode } from 'react'
import { Route, Routes } from 'react-router'
import { routes } from '@/config/paths'
import { NotFoundPage } from '@/components/errors/not-found-page'
// The sign-in screen is the first screen of a signed-out start: it comes
// with the start-up script, as a lazy screen would wait for its own request
// and for React's reveal of a suspended screen.
import { LoginPage } from '@/features/auth/components/login-page'
import { RouteGuard } from '@/features/auth/components/route-guard'
import { Loader } from '@/components/ui/loader'
import { loadSignedInArea } from '../signed-in-area-chunk'

// The signed-in layout, its providers and the kit only they use. While it is
// fetched the guard's own loader stays on screen, so nothing else shows.
const SignedInArea = lazy(() => loadSignedInArea().then((m) => ({ default: m.SignedInArea })))

const KnowledgeHubPage = lazy(() =>
  import('@/features/knowledge-browser/components/knowledge-hub-page').then((m) => ({ default: m.KnowledgeHubPage })),
)
const AccountPage = lazy(() => import('@/features/account/components/account-page').then((m) => ({ default: m.AccountPage })))
const SettingsPage = lazy(() => import('@/features/account/components/settings-page').then((m) => ({ default: m.SettingsPage })))
// Item pages carry the editor, Markdown and highlighting: fetched when opened.
const ItemViewPage = lazy(() =>
  import('./item-view-page').then((m) => ({ default: m.ItemViewPage })),
)
const CreateItemPage = lazy(() =>
  import('./item-pages').then((m) => ({ default: m.CreateItemPage })),
)
const EditItemPage = lazy(() =>
  import('./item-pages').then((m) => ({ default: m.EditItemPage })),
)

// A page being fetched keeps the layout around it on screen.
function Page({ children }: { children: ReactNode }) {
  return <Suspense fallback={<div aria-busy="true" className="flex-1" />}>{children}</Suspense>
}

export function AppRoutes() {
  return (
    <Routes>
      <Route path={routes.login} element={<LoginPage />} />
      <Route element={<RouteGuard />}>
        <Route
          element={
            <Suspense fallback={<Loader loading fullScreen size="lg" />}>
              <SignedInArea />
            </Suspense>
          }
        >
          <Route path={routes.home} element={<Page><KnowledgeHubPage /></Page>} />
          <Route path={routes.items}>
            <Route path={routes.dashboardKowledgeItem} element={<Page><KnowledgeHubPage /></Page>} />
            <Route path={routes.createKnowledgeItem} element={<Page><CreateItemPage /></Page>} />
            <Route path={routes.viewKnowledgeItem} element={<Page><ItemViewPage /></Page>} />
            <Route path={routes.editKnowledgeItem} element={<Page><EditItemPage /></Page>} />
          </Route>
          <Route path={routes.account} element={<AccountPage />} />
          <Route path={routes.settings} element={<SettingsPage />} />
          <Route path="*" element={<NotFoundPage />} />
        </Route>
      </Route>
    </Routes>
  )
}
