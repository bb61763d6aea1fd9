import { invoke } from '@/lib/bridge'
import { useItemMutation } from './use-item-mutation'

export async function deleteKnowledgeItem(userId: string, id: string): Promise<void> {
  try {
    await invoke('delete_knowledge_item', { userId, id })
  } catch (error) {
    console.error('Failed to delete knowledge item.')
    throw error
  }
}

export function useDeleteKnowledgeItem() {
  return useItemMutation((userId, id: string) => deleteKnowledgeItem(userId, id), 'Failed to delete knowledge item:')
}
