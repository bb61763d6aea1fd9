import type * as React from 'react'
import type { Control, ControllerRenderProps, FieldValues, Path } from 'react-hook-form'
import { FormControl, FormDescription, FormField, FormItem, FormLabel, FormMessage } from '@/components/ui/form'
import { Input } from '@/components/ui/input'
import { OptionSelect, type SelectOption } from '@/components/ui/option-select'
import { TagInput } from '@/components/ui/tag-input'
import { Textarea } from '@/components/ui/textarea'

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

/** Label, the control `input` draws for the field, help line and message. */
function Row<V extends FieldValues>({
  control,
  name,
  label,
  help,
  input,
}: Pick<RowProps<V>, 'control' | 'name' | 'label' | 'help'> & { input: (field: ControllerRenderProps<V, Path<V>>) => React.ReactNode }) {
  return (
    <FormField
      control={control}
      name={name}
      render={({ field }) => (
        <FormItem>
          <FormLabel>{label}</FormLabel>
          <FormControl>{input(field)}</FormControl>
          {help && <FormDescription>{help}</FormDescription>}
          <FormMessage />
        </FormItem>
      )}
    />
  )
}

/** A one-line text or URL field. */
export function TextRow<V extends FieldValues>({
  placeholder,
  disabled,
  type = 'text',
  autoComplete,
  ...row
}: RowProps<V> & { type?: string; autoComplete?: string }) {
  return (
    <Row
      {...row}
      input={(field) => (
        <Input type={type} placeholder={placeholder} autoComplete={autoComplete} disabled={disabled} {...field} value={field.value ?? ''} />
      )}
    />
  )
}

/** A text area; `rows` sets its height (the web view cannot size it to its content). */
export function TextAreaRow<V extends FieldValues>({
  placeholder,
  disabled,
  rows = 3,
  mono = false,
  ...row
}: RowProps<V> & { rows?: number; mono?: boolean }) {
  return (
    <Row
      {...row}
      input={(field) => (
        <Textarea
          rows={rows}
          placeholder={placeholder}
          disabled={disabled}
          className={mono ? 'resize-y font-mono' : 'resize-y'}
          {...field}
          value={field.value ?? ''}
        />
      )}
    />
  )
}

/** The tags of a record, under the label "Tags". */
export function TagsRow<V extends FieldValues>({
  placeholder = 'Add tags and press Enter',
  ...row
}: Omit<RowProps<V>, 'label' | 'disabled'>) {
  return (
    <Row
      {...row}
      label="Tags"
      input={(field) => <TagInput value={field.value ?? []} onChange={field.onChange} placeholder={placeholder} />}
    />
  )
}

/** A select of fixed values. */
export function SelectRow<V extends FieldValues>({
  placeholder,
  options,
  ...row
}: Omit<RowProps<V>, 'disabled'> & { options: ReadonlyArray<SelectOption> }) {
  return (
    <Row
      {...row}
      input={(field) => <OptionSelect value={field.value ?? ''} onValueChange={field.onChange} options={options} placeholder={placeholder} />}
    />
  )
}
