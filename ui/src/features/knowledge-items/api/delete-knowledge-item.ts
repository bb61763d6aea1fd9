import type { QueryClient } from '@tanstack/react-query'
import { invoke } from '@/lib/bridge'
import { queryKeys } from '@/lib/query-keys'
import { useItemMutation } from './use-item-mutation'

export async function deleteKnowledgeItem(userId: string, id: string): Promise<void> {
  try {
    await invoke('delete_knowledge_item', { userId, id })
  } catch (error) {
    console.error('Failed to delete knowledge item.')
    throw error
  }
}

/**
 * After a delete every item query is stale, but the deleted item's own is
 * not read again while it is on screen: that read answers nothing, and the
 * view would show the item as an error before the page leaves. It is read
 * again only if the item is opened anew. Nothing here is awaited, so the page
 * leaves as soon as the command has succeeded.
 */
function refreshAfterDelete(queryClient: QueryClient, id: string) {
  const deleted = queryKeys.knowledgeItems.detail(id)
  const isDeleted = (key: readonly unknown[]) => key.length === deleted.length && key.every((part, i) => part === deleted[i])
  void queryClient.invalidateQueries({ queryKey: queryKeys.knowledgeItems.all, predicate: (query) => !isDeleted(query.queryKey) })
  void queryClient.invalidateQueries({ queryKey: deleted, exact: true, refetchType: 'none' })
}

export function useDeleteKnowledgeItem() {
  return useItemMutation((userId, id: string) => deleteKnowledgeItem(userId, id), 'Failed to delete knowledge item:', refreshAfterDelete)
}
