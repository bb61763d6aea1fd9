import type { KnowledgeItemFilters } from '@/types/knowledge-item'
import type { ProjectFilters } from '@/types/project'

// Every item query starts with "knowledgeItems", so one invalidation of that
// prefix refreshes lists and open item views alike.
export const queryKeys = {
  knowledgeItems: {
    all: ['knowledgeItems'] as const,
    paginated: (limit: number, page: number, filters: KnowledgeItemFilters) =>
      ['knowledgeItems', 'paginated', limit, page, filters] as const,
    detail: (id: string) => ['knowledgeItems', 'detail', id] as const,
    count: () => ['knowledgeItems', 'count'] as const,
  },
  files: {
    text: (path: string) => ['textFile', path] as const,
    json: (path: string) => ['jsonFile', path] as const,
  },
  projects: {
    collection: (userId: string, filters?: ProjectFilters) => ['projects', userId, filters] as const,
  },
}
