import { useMutation, useQueryClient } from '@tanstack/react-query'
import { invoke } from '@/lib/bridge'
import { useSession } from '@/lib/auth/use-session'
import { requireUserId } from '@/lib/auth/user-id'
import { queryKeys } from '@/lib/query-keys'
import type { KnowledgeItemFormData } from '@/types/knowledge-item'
import { buildUpdateRequest } from './request-builders'

export async function updateKnowledgeItem(userId: string, id: string, formData: KnowledgeItemFormData): Promise<void> {
  try {
    await invoke('update_knowledge_item', { request: buildUpdateRequest(userId, id, formData) })
  } catch (error) {
    console.error('Failed to update knowledge item')
    throw error
  }
}

export function useUpdateKnowledgeItem() {
  const { user } = useSession()
  const queryClient = useQueryClient()
  return useMutation({
    mutationFn: ({ id, formData }: { id: string; formData: KnowledgeItemFormData }) =>
      updateKnowledgeItem(requireUserId(user), id, formData),
    onSuccess: () => queryClient.invalidateQueries({ queryKey: queryKeys.knowledgeItems.all }),
    onError: (error) => console.error('Failed to update knowledge item:', error),
  })
}
