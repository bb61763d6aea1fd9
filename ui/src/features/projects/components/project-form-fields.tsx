import type { UseFormReturn } from 'react-hook-form'
import { TagsRow, TextAreaRow, TextRow } from '@/components/form/form-rows'
import type { ProjectFormValues } from '../project-rules'

/** Name, description and tags, as both project forms show them. Help lines only where the create form has them. */
export function ProjectFormFields({ form, withHelp }: { form: UseFormReturn<ProjectFormValues>; withHelp: boolean }) {
  const { control } = form
  return (
    <>
      <TextRow
        control={control}
        name="name"
        label="Project Name"
        placeholder="My Awesome Project"
        autoComplete="off"
        help={withHelp ? 'Choose a descriptive name for your project' : undefined}
      />
      <TextAreaRow
        control={control}
        name="description"
        label="Description"
        placeholder="Describe what this project is about..."
        help={withHelp ? 'Optional brief description of your project' : undefined}
      />
      <TagsRow control={control} name="tags" placeholder="Add tags" help={withHelp ? 'Add tags for additional context' : undefined} />
    </>
  )
}
