import { lazy, Suspense } from 'react'
import { Skeleton } from '@/components/ui/skeleton'
import type { DesignCanvasEditorProps } from './design-canvas-editor'
import type { DrawingScene } from './design-canvas'

// The canvas is a large library: it loads when a screen first shows it.
const LazyEditor = lazy(() => import('./design-canvas-editor').then((m) => ({ default: m.DesignCanvasEditor })))
const LazyViewer = lazy(() => import('./design-canvas').then((m) => ({ default: m.DesignViewer })))

export type { DesignCanvasEditorProps, DrawingScene }

const fallback = <Skeleton className="h-full w-full" data-testid="design-canvas-loading" />

export function DesignCanvasEditor(props: DesignCanvasEditorProps) {
  return (
    <Suspense fallback={fallback}>
      <LazyEditor {...props} />
    </Suspense>
  )
}

export function DesignViewer(props: { initialData: DrawingScene; theme?: 'dark' | 'light' }) {
  return (
    <Suspense fallback={fallback}>
      <LazyViewer {...props} />
    </Suspense>
  )
}
