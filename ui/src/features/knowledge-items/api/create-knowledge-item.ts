import { useMutation, useQueryClient } from '@tanstack/react-query'
import { invoke } from '@/lib/bridge'
import { useSession } from '@/lib/auth/use-session'
import { requireUserId } from '@/lib/auth/user-id'
import { queryKeys } from '@/lib/query-keys'
import type { KnowledgeItemFormData, KnowledgeItemType } from '@/types/knowledge-item'
import { buildCreateRequest } from './request-builders'

export async function createKnowledgeItem(
  userId: string,
  knowledgeItemType: KnowledgeItemType | string,
  formData: KnowledgeItemFormData,
): Promise<void> {
  try {
    const request = buildCreateRequest(userId, knowledgeItemType, formData)
    await invoke('create_knowledge_item', { request })
  } catch (error) {
    console.error('Error in creating knowledge item')
    throw error
  }
}

export function useCreateKnowledgeItem() {
  const { user } = useSession()
  const queryClient = useQueryClient()
  return useMutation({
    mutationFn: ({ knowledgeItemType, formData }: { knowledgeItemType: KnowledgeItemType; formData: KnowledgeItemFormData }) =>
      createKnowledgeItem(requireUserId(user), knowledgeItemType, formData),
    onSuccess: () => queryClient.invalidateQueries({ queryKey: queryKeys.knowledgeItems.all }),
    onError: (error) => console.error('Failed to create knowledge item:', error),
  })
}
