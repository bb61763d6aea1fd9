import { invoke } from '@/lib/bridge'
import type { Project } from '@/types/project'

export async function getProject(userId: string, id: string): Promise<Project | null> {
  try {
    return await invoke<Project | null>('get_project', { userId, id })
  } catch (error) {
    console.error('Failed to fetch project')
    throw error
  }
}
