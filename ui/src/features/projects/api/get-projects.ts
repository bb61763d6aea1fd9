import { invoke } from '@/lib/bridge'
import type { Project } from '@/types/project'

export async function getAllProjects(userId: string): Promise<Project[]> {
  try {
    // Only the user: the project list is never paged by the interface.
    return await invoke<Project[]>('get_projects', { userId })
  } catch (error) {
    console.error('Failed to fetch all projects.')
    throw error
  }
}
