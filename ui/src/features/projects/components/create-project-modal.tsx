import { useForm } from 'react-hook-form'
import { zodResolver } from '@hookform/resolvers/zod'
import { FolderPlus } from 'lucide-react'
import { toast } from 'sonner'
import { Button } from '@/components/ui/button'
import { Dialog, DialogContent, DialogDescription, DialogFooter, DialogHeader, DialogTitle } from '@/components/ui/dialog'
import { Form } from '@/components/ui/form'
import { useModalStore } from '@/stores/modal-store'
import { useProjectCollection } from '../api/project-collection'
import { projectFormSchema, type ProjectFormValues } from '../project-rules'
import { ProjectFormFields } from './project-form-fields'

/**
 * "CreateProject": the new project shows in the switcher at once; the dialog
 * stays, reading "Creating...", until the native side has answered, so a
 * failure can be told and nothing typed is lost.
 */
export function CreateProjectModal() {
  const closeAll = useModalStore((s) => s.closeAll)
  const { insert } = useProjectCollection()
  const form = useForm<ProjectFormValues>({
    resolver: zodResolver(projectFormSchema),
    defaultValues: { name: '', description: '', tags: [] },
    mode: 'onChange',
  })
  const submitting = form.formState.isSubmitting

  const onSubmit = async (values: ProjectFormValues) => {
    let created: Promise<void>
    try {
      created = insert({ id: crypto.randomUUID(), name: values.name, description: values.description, tags: values.tags ?? [] })
    } catch (error) {
      console.error('Error creating project:', error)
      return
    }
    try {
      await created
      closeAll()
    } catch {
      toast.error('Failed to create project. Please try again.')
    }
  }

  return (
    <Dialog open onOpenChange={(open) => !open && closeAll()}>
      <DialogContent className="flex max-h-[90vh] flex-col sm:max-w-[550px]">
        <DialogHeader>
          <DialogTitle className="flex items-center gap-2">
            <FolderPlus className="size-5" aria-hidden="true" />
            Create New Project
          </DialogTitle>
          <DialogDescription>Projects help you organize related knowledge items and resources.</DialogDescription>
        </DialogHeader>
        <Form {...form}>
          <form onSubmit={form.handleSubmit(onSubmit)} className="flex min-h-0 flex-col gap-4">
            <div className="-mx-1 flex min-h-0 flex-col gap-4 overflow-y-auto px-1">
              <ProjectFormFields form={form} withHelp />
            </div>
            <DialogFooter>
              <Button type="button" variant="outline" disabled={submitting} onClick={closeAll}>
                Cancel
              </Button>
              <Button type="submit" disabled={submitting}>
                {submitting ? 'Creating...' : 'Create Project'}
              </Button>
            </DialogFooter>
          </form>
        </Form>
      </DialogContent>
    </Dialog>
  )
}
