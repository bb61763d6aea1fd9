import { lazy } from 'react'
import { registerModal } from '@/features/modals/components/modal-host'

// The modals the host can show, by name. Loaded when first opened, so their
// forms stay out of the entry script.
registerModal(
  'CreateProject',
  lazy(() => import('@/features/projects/components/create-project-modal').then((m) => ({ default: m.CreateProjectModal }))),
)
registerModal(
  'ManageProjects',
  lazy(() => import('@/features/projects/components/manage-projects-modal').then((m) => ({ default: m.ManageProjectsModal }))),
)
