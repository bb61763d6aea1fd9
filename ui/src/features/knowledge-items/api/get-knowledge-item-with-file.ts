import { useQuery } from '@tanstack/react-query'
import { invoke } from '@/lib/bridge'
import { useSession } from '@/lib/auth/use-session'
import { requireUserId } from '@/lib/auth/user-id'
import { queryKeys } from '@/lib/query-keys'
import type { KnowledgeItemWithFile } from '@/types/knowledge-item'

export async function getKnowledgeItemWithFile(userId: string, id: string): Promise<KnowledgeItemWithFile | null> {
  try {
    return await invoke<KnowledgeItemWithFile | null>('get_knowledge_item_with_file', { userId, id })
  } catch (error) {
    console.error('Error when fetching knowledge item')
    throw error
  }
}

export function useKnowledgeItem(id: string) {
  const { user } = useSession()
  return useQuery({
    queryKey: queryKeys.knowledgeItems.detail(id),
    queryFn: () => getKnowledgeItemWithFile(requireUserId(user), id),
    enabled: !!user && id !== '',
  })
}
