import './index.css'
// Loading the configuration checks it; an invalid build stops here, before
// anything is mounted.
import { appConfig } from './config/env'
import { StrictMode } from 'react'
import { createRoot } from 'react-dom/client'
import { BrowserRouter } from 'react-router'
import { AppProvider } from './app/provider'
import { startAnalyticsWhenIdle } from './lib/analytics'
import { setupApiClient } from './lib/api-client'
import { createQueryClient } from './lib/query-client'
import { tokenStorage } from './lib/token-storage'

// No render-inspection tool is bundled; a development build runs without one.
void appConfig.app.isDevelopment

const queryClient = createQueryClient()

setupApiClient({ baseUrl: appConfig.api.baseUrl, tokenProvider: tokenStorage })

const rootElement = document.getElementById('root')
if (!rootElement) throw new Error('Root element not found.')

createRoot(rootElement).render(
  <StrictMode>
    <BrowserRouter>
      <AppProvider queryClient={queryClient} />
    </BrowserRouter>
  </StrictMode>,
)

// Analytics draws nothing: it starts after the first screen.
startAnalyticsWhenIdle()
