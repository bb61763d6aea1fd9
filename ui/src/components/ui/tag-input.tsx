import * as React from 'react'
import { Plus, Tag, X } from 'lucide-react'
import { cn } from '@/lib/utils'
import { Button } from '@/components/ui/button'
import { Input } from '@/components/ui/input'
import { InlineMessage } from '@/components/ui/inline-message'

export interface TagInputProps {
  value?: string[]
  id?: string
  onChange?: (tags: string[]) => void
  placeholder?: string
  maxTags?: number
  maxTagLength?: number
  minTagLength?: number
  allowDuplicates?: boolean
  validationPattern?: RegExp
  validationMessage?: string
  className?: string
}

const DEFAULT_PATTERN = /^[\w\s-]+$/
const ERROR_ID = 'tag-input-error'

export function TagInput({
  value = [],
  id,
  onChange,
  placeholder = 'Add tags',
  maxTags = 20,
  maxTagLength = 50,
  minTagLength = 1,
  allowDuplicates = false,
  validationPattern = DEFAULT_PATTERN,
  validationMessage = 'Tags can only contain letters, numbers, spaces, and hyphens',
  className,
}: TagInputProps) {
  const [text, setText] = React.useState('')
  const [error, setError] = React.useState<string | null>(null)
  const [marked, setMarked] = React.useState<number | null>(null)
  const inputRef = React.useRef<HTMLInputElement>(null)
  const chipRefs = React.useRef<Array<HTMLSpanElement | null>>([])
  const atLimit = value.length >= maxTags

  const check = (tag: string): string | null => {
    if (tag.length < minTagLength) return `Tag must be at least ${minTagLength} character${minTagLength === 1 ? '' : 's'}`
    if (tag.length > maxTagLength) return `Tag cannot exceed ${maxTagLength} characters`
    if (!validationPattern.test(tag)) return validationMessage
    if (!allowDuplicates && value.some((t) => t.toLowerCase() === tag.toLowerCase())) return 'This tag already exists'
    return null
  }

  const addTag = () => {
    const tag = text.trim()
    if (tag === '' || atLimit) return
    const problem = check(tag)
    if (problem) {
      setError(problem)
      return
    }
    onChange?.([...value, tag])
    setText('')
    setError(null)
  }

  // By position: with duplicates allowed, equal tags are separate chips and
  // only the one asked for goes.
  const removeAt = (index: number) => value.filter((_, i) => i !== index)

  const removeTag = (index: number) => {
    onChange?.(removeAt(index))
    setMarked(null)
    inputRef.current?.focus()
  }

  const focusChip = (index: number) => {
    setMarked(index)
    chipRefs.current[index]?.focus()
  }

  const onInputKeyDown = (event: React.KeyboardEvent<HTMLInputElement>) => {
    if (error) setError(null)
    switch (event.key) {
      case 'Enter':
      case ',':
        event.preventDefault()
        addTag()
        break
      case 'Tab':
        // Tab still moves the focus on; it only adds what was typed.
        if (text.trim() !== '') addTag()
        break
      case 'Backspace':
        if (text === '' && value.length > 0) {
          event.preventDefault()
          removeTag(value.length - 1)
        }
        break
      case 'ArrowLeft':
        if (text === '' && value.length > 0) {
          event.preventDefault()
          focusChip(value.length - 1)
        }
        break
    }
  }

  const onChipKeyDown = (event: React.KeyboardEvent<HTMLSpanElement>, index: number) => {
    switch (event.key) {
      case 'ArrowRight':
        event.preventDefault()
        if (index < value.length - 1) focusChip(index + 1)
        else {
          setMarked(null)
          inputRef.current?.focus()
        }
        break
      case 'ArrowLeft':
        event.preventDefault()
        if (index > 0) focusChip(index - 1)
        break
      case 'Delete':
        event.preventDefault()
        removeTag(index)
        break
      case 'Backspace': {
        event.preventDefault()
        onChange?.(removeAt(index))
        const previous = index - 1
        if (previous >= 0) {
          setMarked(previous)
          requestAnimationFrame(() => chipRefs.current[previous]?.focus())
        } else {
          setMarked(null)
          inputRef.current?.focus()
        }
        break
      }
    }
  }

  return (
    <div role="region" aria-label="Tag input" className={cn('space-y-2', className)}>
      {value.length > 0 ? (
        <ul className="flex flex-wrap gap-1.5">
          {value.map((tag, index) => (
            <li key={`${tag}-${index}`}>
              <span
                ref={(el) => {
                  chipRefs.current[index] = el
                }}
                tabIndex={0}
                onFocus={() => setMarked(index)}
                onBlur={() => setMarked((m) => (m === index ? null : m))}
                onKeyDown={(e) => onChipKeyDown(e, index)}
                data-marked={marked === index}
                className="inline-flex items-center gap-1 rounded-md bg-secondary px-2 py-0.5 text-xs font-medium text-secondary-foreground outline-none data-[marked=true]:ring-2 data-[marked=true]:ring-ring"
              >
                {tag}
                <button
                  type="button"
                  tabIndex={-1}
                  aria-label={`Remove ${tag} tag`}
                  onClick={() => removeTag(index)}
                  className="rounded-sm opacity-70 hover:opacity-100"
                >
                  <X className="size-3" />
                </button>
              </span>
            </li>
          ))}
        </ul>
      ) : (
        <div className="flex items-center gap-1.5 text-xs text-muted-foreground">
          <Tag className="size-3.5" aria-hidden="true" />
          No tags added yet
        </div>
      )}
      <div className="flex gap-2">
        <Input
          ref={inputRef}
          id={id}
          value={text}
          disabled={atLimit}
          placeholder={atLimit ? `Maximum ${maxTags} tags reached` : placeholder}
          aria-invalid={error ? true : undefined}
          aria-describedby={error ? ERROR_ID : undefined}
          onChange={(e) => setText(e.target.value)}
          onKeyDown={onInputKeyDown}
        />
        <Button
          type="button"
          variant="outline"
          size="icon"
          aria-label="Add tag"
          disabled={atLimit || text.trim() === ''}
          onClick={addTag}
        >
          <Plus />
        </Button>
      </div>
      {error && <InlineMessage type="error" id={ERROR_ID} message={error} />}
      {atLimit && <InlineMessage type="info" message={`Maximum of ${maxTags} tags reached`} />}
    </div>
  )
}
