import { ChevronsUpDown, Folder, FolderCog, Loader2, Plus } from 'lucide-react'
import { Avatar, AvatarFallback } from '@/components/ui/avatar'
import { Button } from '@/components/ui/button'
import {
  DropdownMenu,
  DropdownMenuContent,
  DropdownMenuItem,
  DropdownMenuLabel,
  DropdownMenuSeparator,
  DropdownMenuTrigger,
} from '@/components/ui/dropdown-menu'
import { useModal } from '@/features/modals/hooks/use-modal'
import { cn } from '@/lib/utils'
import { useProjectStore } from '@/stores/project-store'
import type { Project } from '@/types/project'
import { useProjectCollection } from '../api/project-collection'
import { projectInitials } from '../project-rules'

function ProjectAvatar({ project, className }: { project: Project | null; className?: string }) {
  return (
    <Avatar className={cn('size-6 rounded-md', className)}>
      <AvatarFallback className="rounded-md bg-muted text-[0.65rem] font-semibold text-muted-foreground">
        {project ? projectInitials(project.name) : <Folder className="size-3.5" aria-hidden="true" />}
      </AvatarFallback>
    </Avatar>
  )
}

/** The left sidebar's choice of the active project, with the way to add and manage projects. */
export function ProjectSwitcher() {
  const { projects, unconfirmedIds, isLoading } = useProjectCollection()
  const activeProject = useProjectStore((s) => s.activeProject)
  const setActiveProject = useProjectStore((s) => s.setActiveProject)
  const { openCreateProjectModal, openManageProjectsModal } = useModal()

  if (isLoading) {
    return (
      <Button variant="outline" disabled className="w-full justify-center" aria-label="Loading projects">
        <Loader2 className="animate-spin" />
      </Button>
    )
  }

  // A change under way (a rename) shows at once on the button too.
  const shown = activeProject ? (projects.find((p) => p.id === activeProject.id) ?? activeProject) : null

  return (
    <DropdownMenu>
      <DropdownMenuTrigger asChild>
        <Button variant="outline" className="w-full justify-start gap-2 px-2" aria-label="Switch project">
          <ProjectAvatar project={shown} />
          <span className="min-w-0 flex-1 truncate text-left">{shown ? shown.name : 'All Projects'}</span>
          <ChevronsUpDown className="ml-auto text-muted-foreground" aria-hidden="true" />
        </Button>
      </DropdownMenuTrigger>
      <DropdownMenuContent side="right" align="start" sideOffset={8} className="w-64">
        <DropdownMenuItem onSelect={() => setActiveProject(null)}>
          <Folder />
          All Projects
        </DropdownMenuItem>
        <DropdownMenuLabel className="text-xs text-muted-foreground">Your Projects</DropdownMenuLabel>
        {projects.map((project) => {
          // Not yet stored: its id is still the interface's own, so it cannot
          // become the project new items are filed under.
          const unconfirmed = unconfirmedIds.has(project.id)
          return (
            <DropdownMenuItem
              key={project.id}
              disabled={unconfirmed}
              data-active={activeProject?.id === project.id}
              className="data-[active=true]:bg-accent data-[active=true]:font-medium"
              onSelect={() => setActiveProject(project)}
            >
              <ProjectAvatar project={project} className="size-5" />
              <span className="min-w-0 flex-1 truncate">{project.name}</span>
              {unconfirmed && <Loader2 className="animate-spin" aria-label="Saving" />}
            </DropdownMenuItem>
          )
        })}
        <DropdownMenuSeparator />
        <DropdownMenuItem onSelect={openCreateProjectModal}>
          <Plus />
          Add project
        </DropdownMenuItem>
        <DropdownMenuSeparator />
        <DropdownMenuItem onSelect={openManageProjectsModal}>
          <FolderCog />
          Manage projects
        </DropdownMenuItem>
      </DropdownMenuContent>
    </DropdownMenu>
  )
}
