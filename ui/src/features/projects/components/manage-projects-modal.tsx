import * as React from 'react'
import { AlertCircle, Settings } from 'lucide-react'
import { Alert, AlertDescription, AlertTitle } from '@/components/ui/alert'
import { Dialog, DialogContent, DialogDescription, DialogHeader, DialogTitle } from '@/components/ui/dialog'
import { Label } from '@/components/ui/label'
import { OptionSelect } from '@/components/ui/option-select'
import { useModalStore } from '@/stores/modal-store'
import { useProjectStore } from '@/stores/project-store'
import { useProjectCollection } from '../api/project-collection'
import { ProjectManagementForm } from './project-management-form'

/** "ManageProjects": choose a project (it becomes the active one) and edit or delete it. */
export function ManageProjectsModal() {
  const closeAll = useModalStore((s) => s.closeAll)
  const { projects, storedProjects, unconfirmedIds } = useProjectCollection()
  const activeProject = useProjectStore((s) => s.activeProject)
  const setActiveProject = useProjectStore((s) => s.setActiveProject)
  const choosable = projects.filter((p) => !unconfirmedIds.has(p.id))
  const shown = activeProject ? choosable.find((p) => p.id === activeProject.id) : undefined
  // The form edits the record as stored: a change under way that fails must
  // not refill the form and wipe what was typed.
  const stored = activeProject ? storedProjects.find((p) => p.id === activeProject.id) : undefined
  // Escape, the close control and a click outside leave the way Cancel does:
  // the form asks before its unsaved changes are dropped.
  const cancelRef = React.useRef<(() => void) | null>(null)

  return (
    <Dialog open onOpenChange={(open) => !open && (stored && cancelRef.current ? cancelRef.current() : closeAll())}>
      <DialogContent className="flex max-h-[90vh] flex-col sm:max-w-[550px]">
        <DialogHeader>
          <DialogTitle className="flex items-center gap-2">
            <Settings className="size-5" aria-hidden="true" />
            Manage Projects
          </DialogTitle>
          <DialogDescription>Update or delete existing projects.</DialogDescription>
        </DialogHeader>
        <div className="-mx-1 flex min-h-0 flex-col gap-4 overflow-y-auto px-1">
          {choosable.length === 0 ? (
            <Alert variant="destructive">
              <AlertCircle />
              <AlertTitle>No projects to manage</AlertTitle>
              <AlertDescription>You must create at least one project to manage your projects</AlertDescription>
            </Alert>
          ) : (
            <>
              <div className="grid gap-2">
                <Label htmlFor="manage-project-select">Select Project</Label>
                <OptionSelect
                  id="manage-project-select"
                  value={shown?.id ?? ''}
                  onValueChange={(id) => setActiveProject(choosable.find((p) => p.id === id) ?? null)}
                  options={choosable.map((project) => ({ value: project.id, label: project.name }))}
                  placeholder="Choose a project to manage"
                />
              </div>
              {stored && <ProjectManagementForm project={stored} cancelRef={cancelRef} />}
            </>
          )}
        </div>
      </DialogContent>
    </Dialog>
  )
}
