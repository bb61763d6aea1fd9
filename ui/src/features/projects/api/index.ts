import { createProject } from './create-project'
import { deleteProject } from './delete-project'
import { getProject } from './get-project'
import { getAllProjects } from './get-projects'
import { updateProject } from './update-project'

export const projectService = { getAllProjects, getProject, createProject, updateProject, deleteProject }
export type { NewProject } from './create-project'
