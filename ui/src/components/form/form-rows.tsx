import type * as React from 'react'
import type { Control, FieldValues, Path } from 'react-hook-form'
import { FormControl, FormDescription, FormField, FormItem, FormLabel, FormMessage } from '@/components/ui/form'
import { Input } from '@/components/ui/input'
import { Textarea } from '@/components/ui/textarea'
import { TagInput } from '@/components/ui/tag-input'
import { Select, SelectContent, SelectItem, SelectTrigger, SelectValue } from '@/components/ui/select'

// The labelled rows every form is built from: a field of react-hook-form with
// its label, an optional help line under it, and its validation message.

interface RowProps<V extends FieldValues> {
  control: Control<V>
  name: Path<V>
  label: React.ReactNode
  help?: string
  placeholder?: string
  disabled?: boolean
}

/** A one-line text or URL field. */
export function TextRow<V extends FieldValues>({
  control,
  name,
  label,
  help,
  placeholder,
  disabled,
  type = 'text',
  autoComplete,
}: RowProps<V> & { type?: string; autoComplete?: string }) {
  return (
    <FormField
      control={control}
      name={name}
      render={({ field }) => (
        <FormItem>
          <FormLabel>{label}</FormLabel>
          <FormControl>
            <Input type={type} placeholder={placeholder} autoComplete={autoComplete} disabled={disabled} {...field} value={field.value ?? ''} />
          </FormControl>
          {help && <FormDescription>{help}</FormDescription>}
          <FormMessage />
        </FormItem>
      )}
    />
  )
}

/** A text area; `rows` sets its height (the web view cannot size it to its content). */
export function TextAreaRow<V extends FieldValues>({
  control,
  name,
  label,
  help,
  placeholder,
  disabled,
  rows = 3,
  mono = false,
}: RowProps<V> & { rows?: number; mono?: boolean }) {
  return (
    <FormField
      control={control}
      name={name}
      render={({ field }) => (
        <FormItem>
          <FormLabel>{label}</FormLabel>
          <FormControl>
            <Textarea
              rows={rows}
              placeholder={placeholder}
              disabled={disabled}
              className={mono ? 'resize-y font-mono' : 'resize-y'}
              {...field}
              value={field.value ?? ''}
            />
          </FormControl>
          {help && <FormDescription>{help}</FormDescription>}
          <FormMessage />
        </FormItem>
      )}
    />
  )
}

/** The tags of a record, under the label "Tags". */
export function TagsRow<V extends FieldValues>({
  control,
  name,
  help,
  placeholder = 'Add tags and press Enter',
}: Omit<RowProps<V>, 'label' | 'disabled'>) {
  return (
    <FormField
      control={control}
      name={name}
      render={({ field }) => (
        <FormItem>
          <FormLabel>Tags</FormLabel>
          <FormControl>
            <TagInput value={field.value ?? []} onChange={field.onChange} placeholder={placeholder} />
          </FormControl>
          {help && <FormDescription>{help}</FormDescription>}
          <FormMessage />
        </FormItem>
      )}
    />
  )
}

/** A select of fixed values. */
export function SelectRow<V extends FieldValues>({
  control,
  name,
  label,
  help,
  placeholder,
  options,
}: Omit<RowProps<V>, 'disabled'> & { options: ReadonlyArray<{ value: string; label: string }> }) {
  return (
    <FormField
      control={control}
      name={name}
      render={({ field }) => (
        <FormItem>
          <FormLabel>{label}</FormLabel>
          <Select value={field.value ?? ''} onValueChange={field.onChange}>
            <FormControl>
              <SelectTrigger className="w-full">
                <SelectValue placeholder={placeholder} />
              </SelectTrigger>
            </FormControl>
            <SelectContent>
              {options.map((o) => (
                <SelectItem key={o.value} value={o.value}>
                  {o.label}
                </SelectItem>
              ))}
            </SelectContent>
          </Select>
          {help && <FormDescription>{help}</FormDescription>}
          <FormMessage />
        </FormItem>
      )}
    />
  )
}
