import { useProjectStore } from '@/stores/project-store'
import { useKnowledgeUiStore } from '@/stores/knowledge-ui-store'
import { useBrowserStore } from '../stores/browser-store'
import { buildKnowledgeItemFilters } from '../filters'
import type { KnowledgeItemFilters } from '@/types/knowledge-item'
import { useShallow } from 'zustand/react/shallow'
import * as React from 'react'

/** The list's `filters`: the rail's kind, the active project and the panel's choices. */
export function useListFilters(): KnowledgeItemFilters {
  const kind = useKnowledgeUiStore((s) => s.activeKnowledgeItemType)
  const projectId = useProjectStore((s) => s.activeProject?.id ?? '')
  const { sortOrder, filterType, tags } = useBrowserStore(
    useShallow((s) => ({ sortOrder: s.sortOrder, filterType: s.filterType, tags: s.tags })),
  )
  return React.useMemo(
    () => buildKnowledgeItemFilters({ kind, projectId, sortOrder, filterType, tags }),
    [kind, projectId, sortOrder, filterType, tags],
  )
}
