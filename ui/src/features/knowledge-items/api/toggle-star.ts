import { invoke } from '@/lib/bridge'
import { useItemMutation } from './use-item-mutation'

export async function toggleStarOnKnowledgeItem(userId: string, id: string): Promise<void> {
  try {
    await invoke('toggle_knowledge_item_as_favourite', { userId, id })
  } catch (error) {
    console.error('Failed to toggle a knowledge item')
    throw error
  }
}

export function useToggleStar() {
  return useItemMutation((userId, id: string) => toggleStarOnKnowledgeItem(userId, id), 'Failed to toggle star:')
}
