import { useQuery } from '@tanstack/react-query'
import { readTextFile } from '@/lib/platform'
import { queryKeys } from '@/lib/query-keys'

const FRESH_FOR_MS = 300_000

export async function readFileJson<T = unknown>(path: string): Promise<T> {
  try {
    return JSON.parse(await readTextFile(path)) as T
  } catch (error) {
    console.error(`Error reading text from file at filePath: ${path} and then parsing to JSON.`)
    throw error
  }
}

export function useJsonFile<T = unknown>(path: string, enabled = true) {
  return useQuery({
    queryKey: queryKeys.files.json(path),
    queryFn: () => readFileJson<T>(path),
    staleTime: FRESH_FOR_MS,
    // A local file that is missing or not JSON fails the same way every
    // time: retrying only delays the error by seconds.
    retry: false,
    enabled,
  })
}
