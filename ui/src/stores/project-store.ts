import { create } from 'zustand'
import { onAccountEnd } from '@/lib/account-reset'
import type { Project } from '@/types/project'

/**
 * The active project: the item list narrows to it and the create forms file
 * new items under it. Null means all projects. Not stored across starts.
 * The project screens keep it in step with its record: a rename replaces it,
 * a delete clears it, so no item is filed under a dead id.
 */
interface ProjectState {
  activeProject: Project | null
  setActiveProject: (project: Project | null) => void
}

export const useProjectStore = create<ProjectState>()((set) => ({
  activeProject: null,
  setActiveProject: (project) => set({ activeProject: project }),
}))

// A project belongs to the account that signed out.
onAccountEnd(() => useProjectStore.setState({ activeProject: null }))
