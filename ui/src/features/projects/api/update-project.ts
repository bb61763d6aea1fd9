import { invoke } from '@/lib/bridge'
import type { Project } from '@/types/project'

export async function updateProject(userId: string, project: Project): Promise<void> {
  const request = { ...project, userId }
  console.log('update project', request)
  try {
    await invoke('update_project', { userId, request })
  } catch (error) {
    console.error('Failed to update project.')
    throw error
  }
}
