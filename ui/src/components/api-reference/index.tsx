import { lazy, Suspense } from 'react'
import { Loader2 } from 'lucide-react'
import type { ApiReferenceConfiguration } from './api-reference-viewer'

// The viewer is a large library: it loads when a specification is first shown.
const LazyViewer = lazy(() => import('./api-reference-viewer').then((m) => ({ default: m.ApiReferenceViewer })))

export type { ApiReferenceConfiguration }

export function ApiReferenceViewer(props: { configuration: ApiReferenceConfiguration | ApiReferenceConfiguration[] }) {
  return (
    <Suspense
      fallback={
        <div className="flex items-center justify-center gap-2 p-8 text-sm text-muted-foreground">
          <Loader2 className="size-4 animate-spin" /> Loading viewer...
        </div>
      }
    >
      <LazyViewer {...props} />
    </Suspense>
  )
}
