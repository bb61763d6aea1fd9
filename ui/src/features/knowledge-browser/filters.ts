import type { FilterType, KnowledgeItemFilters, KnowledgeItemType, SortOrder } from '@/types/knowledge-item'

/**
 * The `filters` record of `get_knowledge_items`: `tags` only when there are
 * some, `isFavourite` only (and true) for "starred"; no kind is sent as null
 * and no project as the empty text.
 */
export function buildKnowledgeItemFilters({
  kind,
  projectId,
  sortOrder,
  filterType,
  tags,
}: {
  kind: KnowledgeItemType | null
  projectId: string | null | undefined
  sortOrder: SortOrder
  filterType: FilterType
  tags: string[]
}): KnowledgeItemFilters {
  const filters: KnowledgeItemFilters = {
    knowledgeItemType: kind,
    projectId: projectId ?? '',
    sortOrder,
    filterType,
  }
  if (tags.length > 0) filters.tags = tags
  if (filterType === 'starred') filters.isFavourite = true
  return filters
}

/** One for a filter type other than "all", plus one per tag; the sort order does not count. */
export function activeFilterCount(filterType: FilterType, tags: string[]): number {
  return (filterType === 'all' ? 0 : 1) + tags.length
}
