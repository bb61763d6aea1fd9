import { useMutation, useQueryClient } from '@tanstack/react-query'
import { useSession } from '@/lib/auth/use-session'
import { requireUserId } from '@/lib/auth/user-id'
import { queryKeys } from '@/lib/query-keys'

/**
 * A change to the signed-in user's items: `run` gets the user's id and the
 * mutation's arguments; every item query is refreshed after it succeeds.
 */
export function useItemMutation<A>(run: (userId: string, args: A) => Promise<void>, failureLog: string) {
  const { user } = useSession()
  const queryClient = useQueryClient()
  return useMutation({
    mutationFn: (args: A) => run(requireUserId(user), args),
    onSuccess: () => queryClient.invalidateQueries({ queryKey: queryKeys.knowledgeItems.all }),
    onError: (error) => console.error(failureLog, error),
  })
}
