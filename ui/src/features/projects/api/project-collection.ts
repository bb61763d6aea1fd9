import * as React from 'react'
import { useMutation, useMutationState, useQuery, useQueryClient, type QueryClient } from '@tanstack/react-query'
import { useSession } from '@/lib/auth/use-session'
import { requireUserId } from '@/lib/auth/user-id'
import { queryKeys } from '@/lib/query-keys'
import { useProjectStore } from '@/stores/project-store'
import type { Project } from '@/types/project'
import { projectRecordSchema } from '../project-rules'
import { createProject } from './create-project'
import { deleteProject } from './delete-project'
import { getAllProjects } from './get-projects'
import { updateProject } from './update-project'

/** One change of the collection, as it is shown until its command has answered. */
export type ProjectChange =
  | { type: 'insert'; record: Pick<Project, 'id' | 'name' | 'description' | 'tags'> }
  | { type: 'update'; id: string; record: Project }
  | { type: 'delete'; id: string }

export type ProjectEdit = Pick<Project, 'name' | 'description' | 'tags'>

/** The list as shown: the last answer of `get_projects` with the changes still under way laid over it. */
export function applyChanges(projects: Project[], changes: ProjectChange[], userId: string): Project[] {
  let shown = projects
  for (const change of changes) {
    if (change.type === 'insert') shown = [{ userId, ...change.record }, ...shown.filter((p) => p.id !== change.record.id)]
    else if (change.type === 'update') shown = shown.map((p) => (p.id === change.id ? change.record : p))
    else shown = shown.filter((p) => p.id !== change.id)
  }
  return shown
}

const EMPTY: Project[] = []

function mutationKey(userId: string) {
  return ['projects', userId, 'change'] as const
}

/**
 * Reloads the list after a change. A reload cancels one still under way, so
 * of two reloads the one started last is the one that shows.
 */
async function reload(queryClient: QueryClient, userId: string) {
  await queryClient.invalidateQueries({ queryKey: queryKeys.projects.collection(userId), exact: true }, { cancelRefetch: true })
}

/**
 * The signed-in user's projects: loaded with `get_projects`, every change
 * shown at once, sent, and then the list reloaded. A change that fails
 * disappears again (only that change: others under way stay), and its
 * promise rejects with the command's text so the screen can say so.
 */
export function useProjectCollection() {
  const { user } = useSession()
  const userId = user?.sub ?? ''
  const queryClient = useQueryClient()

  const query = useQuery({
    queryKey: queryKeys.projects.collection(userId),
    queryFn: () => getAllProjects(requireUserId(user)),
    enabled: !!user,
  })

  const pending = useMutationState({
    filters: { mutationKey: mutationKey(userId), status: 'pending' },
    select: (mutation) => mutation.state.variables as ProjectChange,
  })

  const mutation = useMutation({
    mutationKey: mutationKey(userId),
    mutationFn: async (change: ProjectChange) => {
      const owner = requireUserId(user)
      if (change.type === 'insert') await createProject(owner, change.record)
      else if (change.type === 'update') await updateProject(owner, change.record)
      else await deleteProject(owner, change.id)

      // The active project follows its record: a rename shows the new name,
      // a delete clears it so no item is filed under a dead id.
      const { activeProject, setActiveProject } = useProjectStore.getState()
      if (activeProject && change.type !== 'insert' && activeProject.id === change.id) {
        setActiveProject(change.type === 'update' ? change.record : null)
      }
      await reload(queryClient, owner)
    },
  })

  const projects = React.useMemo(() => applyChanges(query.data ?? [], pending, userId), [query.data, pending, userId])
  // Records shown before the native side has answered their create: they
  // carry the interface's own id, which the native side replaces.
  const unconfirmedIds = React.useMemo(
    () => new Set(pending.flatMap((c) => (c.type === 'insert' ? [c.record.id] : []))),
    [pending],
  )

  // After a reload the active project takes its record's latest form.
  React.useEffect(() => {
    const { activeProject, setActiveProject } = useProjectStore.getState()
    if (!activeProject || !query.data) return
    const fresh = query.data.find((p) => p.id === activeProject.id)
    if (fresh && JSON.stringify(fresh) !== JSON.stringify(activeProject)) setActiveProject(fresh)
  }, [query.data])

  const { mutateAsync } = mutation
  const insert = React.useCallback(
    (record: Extract<ProjectChange, { type: 'insert' }>['record']) => {
      // Checked before anything is shown; a refusal here fails at once.
      projectRecordSchema.parse(record)
      return mutateAsync({ type: 'insert', record })
    },
    [mutateAsync],
  )
  const update = React.useCallback(
    (id: string, edit: ProjectEdit) => {
      const stored = projects.find((p) => p.id === id)
      if (!stored) return Promise.reject(new Error(`Project with id '${id}' not found`))
      const record = { ...stored, ...edit }
      projectRecordSchema.parse(record)
      return mutateAsync({ type: 'update', id, record })
    },
    [mutateAsync, projects],
  )
  const remove = React.useCallback((id: string) => mutateAsync({ type: 'delete', id }), [mutateAsync])

  return {
    projects,
    /** The list as the native side last answered it, without changes under way. */
    storedProjects: query.data ?? EMPTY,
    unconfirmedIds,
    /** True only while the first load runs. */
    isLoading: query.isPending && query.fetchStatus !== 'idle',
    insert,
    update,
    remove,
  }
}
