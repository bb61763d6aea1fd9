import type * as React from 'react'
import { Select, SelectContent, SelectItem, SelectTrigger, SelectValue } from '@/components/ui/select'

export interface SelectOption<T extends string = string> {
  value: T
  label: string
}

export type OptionSelectProps<T extends string> = {
  value: T | ''
  onValueChange: (value: T) => void
  options: ReadonlyArray<SelectOption<T>>
  placeholder?: string
} & Omit<React.ComponentProps<typeof SelectTrigger>, 'value' | 'defaultValue' | 'children' | 'onChange'>

/**
 * A select of one value from a list of options. What else it is given (id,
 * aria attributes, size, class) goes to its trigger, the part that stands in
 * the page, so a label or a form control can point at it.
 */
export function OptionSelect<T extends string>({ value, onValueChange, options, placeholder, className = 'w-full', ...trigger }: OptionSelectProps<T>) {
  return (
    <Select value={value} onValueChange={(v) => onValueChange(v as T)}>
      <SelectTrigger className={className} {...trigger}>
        <SelectValue placeholder={placeholder} />
      </SelectTrigger>
      <SelectContent>
        {options.map((o) => (
          <SelectItem key={o.value} value={o.value}>
            {o.label}
          </SelectItem>
        ))}
      </SelectContent>
    </Select>
  )
}
