import { useInfiniteQuery } from '@tanstack/react-query'
import { invoke } from '@/lib/bridge'
import { useSession } from '@/lib/auth/use-session'
import { requireUserId } from '@/lib/auth/user-id'
import { queryKeys } from '@/lib/query-keys'
import type { KnowledgeItem, KnowledgeItemFilters } from '@/types/knowledge-item'

export async function getKnowledgeItems(
  userId: string,
  limit: number,
  offset: number,
  filters: KnowledgeItemFilters,
): Promise<KnowledgeItem[]> {
  try {
    return await invoke<KnowledgeItem[]>('get_knowledge_items', { userId, limit, offset, filters })
  } catch (error) {
    console.error('Failed to fetch knowledge items.')
    throw error
  }
}

/**
 * Pages of `limit` items: offsets 0, limit, 2 × limit, … A short page still
 * lets the next one be asked for; the first empty page ends the list.
 * `page` only tells lists apart in the cache.
 */
export function useKnowledgeItems(limit: number, page: number, filters: KnowledgeItemFilters) {
  const { user } = useSession()
  return useInfiniteQuery({
    queryKey: queryKeys.knowledgeItems.paginated(limit, page, filters),
    queryFn: ({ pageParam }) => getKnowledgeItems(requireUserId(user), limit, pageParam, filters),
    initialPageParam: 0,
    getNextPageParam: (lastPage, allPages) => (lastPage.length === 0 ? undefined : allPages.length * limit),
    enabled: !!user,
  })
}
