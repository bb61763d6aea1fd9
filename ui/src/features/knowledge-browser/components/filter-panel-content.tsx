import * as React from 'react'
import { X } from 'lucide-react'
import { Button } from '@/components/ui/button'
import { Input } from '@/components/ui/input'
import { Label } from '@/components/ui/label'
import { OptionSelect, type SelectOption } from '@/components/ui/option-select'
import { filterOptions, sortOptions } from '@/types/knowledge-item'
import { activeFilterCount } from '../filters'
import { useBrowserStore } from '../stores/browser-store'

/** A labelled small select of one of the panel's option lists. */
function ChoiceRow<T extends string>({
  id,
  label,
  value,
  options,
  onChange,
}: {
  id: string
  label: string
  value: T
  options: ReadonlyArray<SelectOption<T>>
  onChange: (value: T) => void
}) {
  return (
    <div className="grid gap-1.5">
      <Label htmlFor={id} className="text-xs">
        {label}
      </Label>
      <OptionSelect id={id} size="sm" value={value} onValueChange={onChange} options={options} />
    </div>
  )
}

/** The unfolded "Filters & Sort" panel: sort order, filter type and tags. Loaded when first unfolded. */
export function FilterPanelContent() {
  const [tagText, setTagText] = React.useState('')
  const { sortOrder, filterType, tags, setSortOrder, setFilterType, addTag, removeTag, clearFilters } = useBrowserStore()
  const count = activeFilterCount(filterType, tags)

  return (
    <>
      <ChoiceRow id="list-sort" label="Sort:" value={sortOrder} options={sortOptions} onChange={setSortOrder} />
      <ChoiceRow id="list-filter" label="Filter:" value={filterType} options={filterOptions} onChange={setFilterType} />
      <div className="grid gap-1.5">
        <Input
          value={tagText}
          placeholder="Add tags (press Enter)"
          aria-label="Add tags (press Enter)"
          className="h-8"
          onChange={(e) => setTagText(e.target.value)}
          onKeyDown={(e) => {
            if (e.key !== 'Enter') return
            e.preventDefault()
            addTag(tagText)
            setTagText('')
          }}
        />
        {tags.length > 0 && (
          <ul className="flex flex-wrap gap-1">
            {tags.map((tag) => (
              <li key={tag}>
                <button
                  type="button"
                  title={`Remove ${tag}`}
                  aria-label={`Remove tag ${tag}`}
                  onClick={() => removeTag(tag)}
                  className="inline-flex items-center gap-1 rounded-md bg-secondary px-1.5 py-0.5 text-xs text-secondary-foreground hover:bg-secondary/80"
                >
                  <span className="max-w-[100px] truncate">{tag}</span>
                  <X className="size-3" aria-hidden="true" />
                </button>
              </li>
            ))}
          </ul>
        )}
      </div>
      {count > 0 && (
        <Button
          variant="ghost"
          size="sm"
          className="h-7 justify-start px-2 text-xs"
          onClick={() => {
            clearFilters()
            setTagText('')
          }}
        >
          Clear all filters
        </Button>
      )}
    </>
  )
}
