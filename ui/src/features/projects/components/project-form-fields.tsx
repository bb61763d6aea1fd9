import type { UseFormReturn } from 'react-hook-form'
import { FormControl, FormDescription, FormField, FormItem, FormLabel, FormMessage } from '@/components/ui/form'
import { Input } from '@/components/ui/input'
import { TagInput } from '@/components/ui/tag-input'
import { Textarea } from '@/components/ui/textarea'
import type { ProjectFormValues } from '../project-rules'

/** Name, description and tags, as both project forms show them. Help lines only where the create form has them. */
export function ProjectFormFields({ form, withHelp }: { form: UseFormReturn<ProjectFormValues>; withHelp: boolean }) {
  return (
    <>
      <FormField
        control={form.control}
        name="name"
        render={({ field }) => (
          <FormItem>
            <FormLabel>Project Name</FormLabel>
            <FormControl>
              <Input placeholder="My Awesome Project" autoComplete="off" {...field} />
            </FormControl>
            {withHelp && <FormDescription>Choose a descriptive name for your project</FormDescription>}
            <FormMessage />
          </FormItem>
        )}
      />
      <FormField
        control={form.control}
        name="description"
        render={({ field }) => (
          <FormItem>
            <FormLabel>Description</FormLabel>
            <FormControl>
              <Textarea placeholder="Describe what this project is about..." rows={3} {...field} value={field.value ?? ''} />
            </FormControl>
            {withHelp && <FormDescription>Optional brief description of your project</FormDescription>}
            <FormMessage />
          </FormItem>
        )}
      />
      <FormField
        control={form.control}
        name="tags"
        render={({ field }) => (
          <FormItem>
            <FormLabel>Tags</FormLabel>
            <FormControl>
              <TagInput value={field.value ?? []} onChange={field.onChange} />
            </FormControl>
            {withHelp && <FormDescription>Add tags for additional context</FormDescription>}
            <FormMessage />
          </FormItem>
        )}
      />
    </>
  )
}
