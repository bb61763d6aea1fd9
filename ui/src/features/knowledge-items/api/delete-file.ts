import { invoke } from '@/lib/bridge'

export async function deleteFile(fileId: string): Promise<void> {
  try {
    await invoke('delete_file', { fileId })
  } catch (error) {
    console.error('Failed to delete file')
    throw error
  }
}
