import { useMutation } from '@tanstack/react-query'
import { invoke } from '@/lib/bridge'

export async function addFile(filePath: string, originalName: string): Promise<string> {
  try {
    return await invoke<string>('add_file', { request: { filePath, originalName } })
  } catch (error) {
    console.error('Failed to upload a file')
    throw error
  }
}

export function useAddFile() {
  return useMutation({
    mutationFn: ({ filePath, originalName }: { filePath: string; originalName: string }) => addFile(filePath, originalName),
    onError: (error) => console.error('Failed to add file:', error),
  })
}
