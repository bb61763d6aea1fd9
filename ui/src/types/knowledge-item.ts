// The knowledge-item kinds as the native side sends and compares them.
export const KnowledgeItemType = {
  CodeSnippet: 'codeSnippet',
  GitHubRepo: 'githubRepo',
  Documentation: 'documentation',
  Runbook: 'runbook',
  Link: 'link',
  Design: 'design',
  OpenApi: 'openapi',
  Note: 'note',
} as const

export type KnowledgeItemType = (typeof KnowledgeItemType)[keyof typeof KnowledgeItemType]

// The slugs, labels and looks of the kinds live in one table
// (config/knowledge-item-kinds); these helpers are kept here for the callers
// that only need the mapping.
export { isKnowledgeItemType, kindToSlug, slugToKind } from '@/config/knowledge-item-kinds'

export interface KnowledgeItem {
  id: string
  userId: string
  projectId: string | null
  projectName: string | null
  knowledgeItemType: KnowledgeItemType
  title: string
  description: string | null
  tags: string[]
  createdAt: number
  updatedAt: number
  isFavourite: boolean
  content: string | null
  language: string | null
  url: string | null
  format: string | null
  sourceUrl: string | null
  version: string | null
  specification: string | null
}

export interface StoredFile {
  id: string
  [key: string]: unknown
}

export interface KnowledgeItemWithFile {
  knowledgeItem: KnowledgeItem
  file: StoredFile | null
}

/** The list's sort orders, in menu order, with their labels. */
export const sortOptions = [
  { value: 'recent', label: 'Recently Created' },
  { value: 'oldest', label: 'Oldest First' },
  { value: 'updated', label: 'Recently Updated' },
  { value: 'alphabetical', label: 'A-Z' },
  { value: 'alphabetical-desc', label: 'Z-A' },
] as const

export type SortOrder = (typeof sortOptions)[number]['value']

/** The list's filter types, in menu order, with their labels. */
export const filterOptions = [
  { value: 'all', label: 'All Items' },
  { value: 'starred', label: 'Favourites' },
  { value: 'week', label: 'Last 7 Days' },
  { value: 'month', label: 'Last 30 Days' },
  { value: 'quarter', label: 'Last 90 Days' },
] as const

export type FilterType = (typeof filterOptions)[number]['value']

/** What `get_knowledge_items` takes as "filters". Absent keys are not sent. */
export interface KnowledgeItemFilters {
  knowledgeItemType: KnowledgeItemType | null
  projectId: string
  sortOrder: SortOrder
  filterType: FilterType
  tags?: string[]
  isFavourite?: boolean
}

export type KnowledgeItemFormData = Record<string, unknown>
