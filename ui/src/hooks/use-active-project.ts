import { useProjectStore } from '@/stores/project-store'

/** The id of the active project, when one is active; new items are filed into it. */
export function useActiveProjectId(): string | undefined {
  return useProjectStore((state) => state.activeProject?.id)
}

/**
 * A new item's values with the project active now. Read when the user
 * submits, not when the form was filled: the user may have switched projects
 * (or deleted the one the form started under) while typing, and an edited
 * form is never reset behind their back.
 */
export function withProjectAtSubmit<V extends object>(values: V): Omit<V, 'projectId'> & { projectId?: string } {
  const rest: V & { projectId?: string } = { ...values }
  delete rest.projectId
  const projectId = useProjectStore.getState().activeProject?.id
  return projectId ? { ...rest, projectId } : rest
}
