import './index.css'
// Loading the configuration checks it; an invalid build stops here, before
// anything is mounted.
import { appConfig } from './config/env'
import { StrictMode } from 'react'
import { createRoot } from 'react-dom/client'
import { BrowserRouter } from 'react-router'
import { AppProvider } from './app/provider'
import { loadSignedInAreaWhenIdle } from './app/signed-in-area-chunk'
import { startSignedOutAtSignIn } from './features/auth/components/route-guard'
import { startAnalyticsWhenIdle } from './lib/analytics'
import { startSessionRestore } from './lib/auth/auth-provider'
import { useSessionStore } from './lib/auth/session-store'
import { createQueryClient } from './lib/query-client'

// No render-inspection tool is bundled; a development build runs without one.
void appConfig.app.isDevelopment

const queryClient = createQueryClient()

const rootElement = document.getElementById('root')
if (!rootElement) throw new Error('Root element not found.')

function render(): void {
  startSignedOutAtSignIn(useSessionStore.getState())
  createRoot(rootElement!).render(
    <StrictMode>
      <BrowserRouter>
        <AppProvider queryClient={queryClient} />
      </BrowserRouter>
    </StrictMode>,
  )
  // Neither draws on the first screen: both start once the page is idle.
  loadSignedInAreaWhenIdle()
  startAnalyticsWhenIdle()
}

// The page sent the restore's commands before this script loaded, and their
// answers are usually in by now: when they are, the first render already
// draws the right screen instead of the loader and then that screen. An
// answer still on its way costs no more than one turn of the event loop.
let rendered = false
const renderOnce = () => {
  if (rendered) return
  rendered = true
  render()
}
void startSessionRestore().then(renderOnce)
window.setTimeout(renderOnce, 0)
