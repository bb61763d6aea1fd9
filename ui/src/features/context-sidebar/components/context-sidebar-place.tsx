import { lazy, Suspense } from 'react'
import { useKnowledgeUiStore } from '@/stores/knowledge-ui-store'

const ContextSidebar = lazy(() => import('./context-sidebar').then((m) => ({ default: m.ContextSidebar })))

/**
 * What the layout's context-sidebar place holds. The panels load with the
 * first opening and are mounted only while the sidebar is open, so each
 * opening starts them anew.
 */
export function ContextSidebarPlace() {
  const collapsed = useKnowledgeUiStore((s) => s.isContextSidebarCollapsed)
  if (collapsed) return null
  return (
    <Suspense fallback={null}>
      <ContextSidebar />
    </Suspense>
  )
}
