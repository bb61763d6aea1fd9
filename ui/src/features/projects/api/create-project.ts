import { invoke } from '@/lib/bridge'
import type { Project } from '@/types/project'

export type NewProject = Pick<Project, 'id' | 'name'> & Partial<Pick<Project, 'description' | 'tags'>>

export async function createProject(userId: string, project: NewProject): Promise<void> {
  try {
    await invoke('create_project', { request: { userId, ...project } })
  } catch (error) {
    console.error('Failed to create project.')
    throw error
  }
}
