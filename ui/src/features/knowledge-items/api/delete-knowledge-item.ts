import { useMutation, useQueryClient } from '@tanstack/react-query'
import { invoke } from '@/lib/bridge'
import { useSession } from '@/lib/auth/use-session'
import { requireUserId } from '@/lib/auth/user-id'
import { queryKeys } from '@/lib/query-keys'

export async function deleteKnowledgeItem(userId: string, id: string): Promise<void> {
  try {
    await invoke('delete_knowledge_item', { userId, id })
  } catch (error) {
    console.error('Failed to delete knowledge item.')
    throw error
  }
}

export function useDeleteKnowledgeItem() {
  const { user } = useSession()
  const queryClient = useQueryClient()
  return useMutation({
    mutationFn: (id: string) => deleteKnowledgeItem(requireUserId(user), id),
    onSuccess: () => queryClient.invalidateQueries({ queryKey: queryKeys.knowledgeItems.all }),
    onError: (error) => console.error('Failed to delete knowledge item:', error),
  })
}
