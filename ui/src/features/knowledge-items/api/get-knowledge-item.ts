import { invoke } from '@/lib/bridge'
import type { KnowledgeItem } from '@/types/knowledge-item'

export async function getKnowledgeItem(userId: string, id: string): Promise<KnowledgeItem | null> {
  try {
    return await invoke<KnowledgeItem | null>('get_knowledge_item', { userId, id })
  } catch (error) {
    console.error('Error when fetching knowledge item')
    throw error
  }
}
