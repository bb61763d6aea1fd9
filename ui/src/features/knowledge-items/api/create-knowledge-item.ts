import { invoke } from '@/lib/bridge'
import type { KnowledgeItemFormData, KnowledgeItemType } from '@/types/knowledge-item'
import { buildCreateRequest } from './request-builders'
import { useItemMutation } from './use-item-mutation'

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
  return useItemMutation(
    (userId, { knowledgeItemType, formData }: { knowledgeItemType: KnowledgeItemType; formData: KnowledgeItemFormData }) =>
      createKnowledgeItem(userId, knowledgeItemType, formData),
    'Failed to create knowledge item:',
  )
}
