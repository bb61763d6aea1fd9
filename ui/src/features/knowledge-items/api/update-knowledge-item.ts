import { invoke } from '@/lib/bridge'
import type { KnowledgeItemFormData } from '@/types/knowledge-item'
import { buildUpdateRequest } from './request-builders'
import { useItemMutation } from './use-item-mutation'

export async function updateKnowledgeItem(userId: string, id: string, formData: KnowledgeItemFormData): Promise<void> {
  try {
    await invoke('update_knowledge_item', { request: buildUpdateRequest(userId, id, formData) })
  } catch (error) {
    console.error('Failed to update knowledge item')
    throw error
  }
}

export function useUpdateKnowledgeItem() {
  return useItemMutation(
    (userId, { id, formData }: { id: string; formData: KnowledgeItemFormData }) => updateKnowledgeItem(userId, id, formData),
    'Failed to update knowledge item:',
  )
}
