import { QueryClient } from '@tanstack/react-query'

/** The one query cache, with the library's default settings. */
export function createQueryClient(): QueryClient {
  return new QueryClient()
}
