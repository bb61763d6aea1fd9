import * as React from 'react'
import { useForm, useWatch } from 'react-hook-form'
import { zodResolver } from '@hookform/resolvers/zod'
import { Save, Trash2 } from 'lucide-react'
import { toast } from 'sonner'
import {
  AlertDialog,
  AlertDialogCancel,
  AlertDialogContent,
  AlertDialogDescription,
  AlertDialogFooter,
  AlertDialogHeader,
  AlertDialogTitle,
} from '@/components/ui/alert-dialog'
import { Button } from '@/components/ui/button'
import { Form } from '@/components/ui/form'
import { useFormSubmission } from '@/hooks/use-form-submission'
import { useModalStore } from '@/stores/modal-store'
import type { Project } from '@/types/project'
import { useProjectCollection } from '../api/project-collection'
import { projectFormSchema, type ProjectFormValues } from '../project-rules'
import { ProjectFormFields } from './project-form-fields'

function valuesOf(project: Project): ProjectFormValues {
  return { name: project.name, description: project.description ?? '', tags: project.tags ?? [] }
}

function sameValues(a: ProjectFormValues, b: ProjectFormValues): boolean {
  return (
    a.name === b.name &&
    (a.description ?? '') === (b.description ?? '') &&
    JSON.stringify(a.tags ?? []) === JSON.stringify(b.tags ?? [])
  )
}

/** Renames, re-describes, re-tags or deletes one project. */
export function ProjectManagementForm({
  project,
  cancelRef,
}: {
  project: Project
  /** Set to the form's Cancel, so the dialog around it can leave the same way. */
  cancelRef?: React.RefObject<(() => void) | null>
}) {
  const closeAll = useModalStore((s) => s.closeAll)
  const { update, remove } = useProjectCollection()
  // Keyed on the values, so a reload that changes nothing the form shows
  // leaves what is being typed alone.
  const savedKey = JSON.stringify(valuesOf(project))
  const saved = React.useMemo(() => JSON.parse(savedKey) as ProjectFormValues, [savedKey])
  const form = useForm<ProjectFormValues>({ resolver: zodResolver(projectFormSchema), defaultValues: saved, mode: 'onChange' })
  const [confirmOpen, setConfirmOpen] = React.useState(false)
  const [deleting, setDeleting] = React.useState(false)

  // Refilled whenever the record changes (another project chosen, or a reload).
  React.useEffect(() => {
    form.reset(saved)
  }, [form, saved])

  const { handleSubmit, handleCancel, isSubmitting } = useFormSubmission({
    form,
    onSubmit: (values: ProjectFormValues) =>
      update(project.id, { name: values.name, description: values.description, tags: values.tags ?? [] }),
    onSuccess: () => closeAll(),
    successMessage: 'Project updated successfully!',
    errorMessage: 'Failed to update project. Please try again.',
  })

  React.useEffect(() => {
    if (!cancelRef) return
    cancelRef.current = () => handleCancel(closeAll)
    return () => {
      cancelRef.current = null
    }
  }, [cancelRef, handleCancel, closeAll])

  const current = useWatch({ control: form.control }) as ProjectFormValues
  const changed = !sameValues({ ...saved, ...current }, saved)
  const busy = isSubmitting || deleting

  const confirmDelete = async () => {
    setDeleting(true)
    try {
      await remove(project.id)
      setConfirmOpen(false)
      closeAll()
    } catch (error) {
      console.error('Error deleting project:', error)
      toast.error('Failed to delete project. Please try again.')
    } finally {
      setDeleting(false)
    }
  }

  return (
    <Form {...form}>
      <form
        aria-label="Project management form"
        onSubmit={form.handleSubmit(() => handleSubmit())}
        className="flex flex-col gap-4"
      >
        <ProjectFormFields form={form} withHelp={false} />
        <div className="flex flex-wrap items-center justify-between gap-2 pt-2">
          <Button type="button" variant="destructive" disabled={busy} onClick={() => setConfirmOpen(true)}>
            <Trash2 />
            Delete Project
          </Button>
          <div className="flex gap-2">
            <Button type="button" variant="outline" onClick={() => handleCancel(closeAll)}>
              Cancel
            </Button>
            <Button type="submit" disabled={!changed || busy}>
              <Save />
              {isSubmitting ? 'Updating...' : 'Update Project'}
            </Button>
          </div>
        </div>
      </form>
      <AlertDialog open={confirmOpen} onOpenChange={(open) => !deleting && setConfirmOpen(open)}>
        <AlertDialogContent>
          <AlertDialogHeader>
            <AlertDialogTitle>Delete "{project.name}"?</AlertDialogTitle>
            <AlertDialogDescription asChild>
              <div className="space-y-2 text-sm text-muted-foreground">
                <p>This action cannot be undone. This will permanently delete:</p>
                <ul className="list-disc pl-5">
                  <li>The project and all its settings</li>
                  <li>Associations between knowledge items and this project</li>
                </ul>
                <p className="font-medium text-foreground">Knowledge items themselves will not be deleted.</p>
              </div>
            </AlertDialogDescription>
          </AlertDialogHeader>
          <AlertDialogFooter>
            <AlertDialogCancel disabled={deleting}>Cancel</AlertDialogCancel>
            <Button variant="destructive" disabled={deleting} onClick={() => void confirmDelete()}>
              {deleting ? 'Deleting...' : 'Delete Project'}
            </Button>
          </AlertDialogFooter>
        </AlertDialogContent>
      </AlertDialog>
    </Form>
  )
}
