import { useMutation, useQueryClient } from '@tanstack/react-query'
import { invoke } from '@/lib/bridge'
import { useSession } from '@/lib/auth/use-session'
import { requireUserId } from '@/lib/auth/user-id'
import { queryKeys } from '@/lib/query-keys'

export async function toggleStarOnKnowledgeItem(userId: string, id: string): Promise<void> {
  try {
    await invoke('toggle_knowledge_item_as_favourite', { userId, id })
  } catch (error) {
    console.error('Failed to toggle a knowledge item')
    throw error
  }
}

export function useToggleStar() {
  const { user } = useSession()
  const queryClient = useQueryClient()
  return useMutation({
    mutationFn: (id: string) => toggleStarOnKnowledgeItem(requireUserId(user), id),
    onSuccess: () => queryClient.invalidateQueries({ queryKey: queryKeys.knowledgeItems.all }),
    onError: (error) => console.error('Failed to toggle star:', error),
  })
}
