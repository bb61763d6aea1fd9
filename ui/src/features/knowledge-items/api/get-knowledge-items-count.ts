import { useQuery } from '@tanstack/react-query'
import { invoke } from '@/lib/bridge'
import { useSession } from '@/lib/auth/use-session'
import { requireUserId } from '@/lib/auth/user-id'
import { queryKeys } from '@/lib/query-keys'

export async function getKnowledgeItemsCount(userId: string): Promise<number> {
  try {
    return await invoke<number>('get_knowledge_items_count', { userId })
  } catch (error) {
    console.error('Failed to count knowledge items.')
    throw error
  }
}

/** The number of the user's items, all kinds and projects. Under the item prefix, so every item change refreshes it. */
export function useKnowledgeItemsCount({ enabled = true }: { enabled?: boolean } = {}) {
  const { user } = useSession()
  return useQuery({
    queryKey: queryKeys.knowledgeItems.count(),
    queryFn: () => getKnowledgeItemsCount(requireUserId(user)),
    enabled: !!user && enabled,
  })
}
