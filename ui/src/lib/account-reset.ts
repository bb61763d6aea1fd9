import type { QueryClient } from '@tanstack/react-query'

// Everything one account leaves in memory (cached answers, the active project,
// the selected item, filters, open modals) must go when it signs out, or the
// next account sees it and can file items under it. Stores register their
// reset here; the session calls `endAccount` after a successful sign-out.
const resets = new Set<() => void>()

/** Registers a store's reset, run at every sign-out. Answers a function that removes it. */
export function onAccountEnd(reset: () => void): () => void {
  resets.add(reset)
  return () => resets.delete(reset)
}

/**
 * Clears the query cache and resets every registered store. Only the query
 * cache: the sign-out's own mutation is still finishing when this runs.
 */
export function endAccount(queryClient: QueryClient): void {
  queryClient.getQueryCache().clear()
  resetAccountStores()
}

/** Resets every registered store (tests start each case this way). */
export function resetAccountStores(): void {
  for (const reset of resets) reset()
}
