import { useQuery } from '@tanstack/react-query'
import { readTextFile } from '@/lib/platform'
import { queryKeys } from '@/lib/query-keys'

const FRESH_FOR_MS = 300_000

export async function readFileText(path: string): Promise<string> {
  try {
    return await readTextFile(path)
  } catch (error) {
    console.error(`Error reading text from file at filePath ${path}`)
    throw error
  }
}

export function useTextFile(path: string, enabled = true) {
  return useQuery({
    queryKey: queryKeys.files.text(path),
    queryFn: () => readFileText(path),
    staleTime: FRESH_FOR_MS,
    // A local file that cannot be read fails the same way every time:
    // retrying only delays the error by seconds.
    retry: false,
    enabled,
  })
}
