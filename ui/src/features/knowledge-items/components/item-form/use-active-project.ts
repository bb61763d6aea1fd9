import { useProjectStore } from '@/stores/project-store'

/** The id of the active project, when one is active; new items are filed into it. */
export function useActiveProjectId(): string | undefined {
  return useProjectStore((state) => state.activeProject?.id)
}
