import { invoke } from '@/lib/bridge'

export async function deleteProject(userId: string, id: string): Promise<void> {
  try {
    await invoke('delete_project', { userId, request: { id } })
  } catch (error) {
    console.error('Failed to delete project.')
    throw error
  }
}
