import { useMutation, useQueryClient, type QueryClient } from '@tanstack/react-query'
import { useSession } from '@/lib/auth/use-session'
import { requireUserId } from '@/lib/auth/user-id'
import { queryKeys } from '@/lib/query-keys'

/** Refreshes every item query: lists, counts and open item views. */
const refreshAll = (queryClient: QueryClient) => queryClient.invalidateQueries({ queryKey: queryKeys.knowledgeItems.all })

/**
 * A change to the signed-in user's items: `run` gets the user's id and the
 * mutation's arguments; after it succeeds `refresh` (by default: every item
 * query) marks what the change made stale.
 */
export function useItemMutation<A>(
  run: (userId: string, args: A) => Promise<void>,
  failureLog: string,
  refresh: (queryClient: QueryClient, args: A) => unknown = refreshAll,
) {
  const { user } = useSession()
  const queryClient = useQueryClient()
  return useMutation({
    mutationFn: (args: A) => run(requireUserId(user), args),
    onSuccess: (_answer, args) => refresh(queryClient, args),
    onError: (error) => console.error(failureLog, error),
  })
}
