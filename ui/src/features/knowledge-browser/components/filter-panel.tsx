import * as React from 'react'
import { ChevronDown, Filter } from 'lucide-react'
import { Badge } from '@/components/ui/badge'
import { Collapsible, CollapsibleContent, CollapsibleTrigger } from '@/components/ui/collapsible'
import { Loader } from '@/components/ui/loader'
import { activeFilterCount } from '../filters'
import { useBrowserStore } from '../stores/browser-store'

// Folded at start: its selections load when it is first unfolded.
const FilterPanelContent = React.lazy(() => import('./filter-panel-content').then((m) => ({ default: m.FilterPanelContent })))

/** "Filters & Sort": the list's sort order, filter type and tags, folded at start. */
export function FilterPanel() {
  const [open, setOpen] = React.useState(false)
  const filterType = useBrowserStore((s) => s.filterType)
  const tags = useBrowserStore((s) => s.tags)
  const count = activeFilterCount(filterType, tags)

  return (
    <Collapsible open={open} onOpenChange={setOpen} className="rounded-md border border-sidebar-border">
      <CollapsibleTrigger className="flex w-full items-center gap-2 rounded-md px-2 py-1.5 text-sm font-medium outline-none hover:bg-sidebar-accent focus-visible:ring-2 focus-visible:ring-sidebar-ring">
        <Filter className="size-4 text-muted-foreground" aria-hidden="true" />
        <span>Filters &amp; Sort</span>
        {count > 0 && (
          <Badge variant="secondary" className="h-5 min-w-5 px-1.5">
            {count}
          </Badge>
        )}
        <ChevronDown
          className="ml-auto size-4 text-muted-foreground transition-transform data-[open=true]:rotate-180"
          data-open={open}
          aria-hidden="true"
        />
      </CollapsibleTrigger>
      <CollapsibleContent className="flex flex-col gap-3 px-2 pt-1 pb-3">
        <React.Suspense fallback={<Loader loading size="sm" className="py-2" />}>
          <FilterPanelContent />
        </React.Suspense>
      </CollapsibleContent>
    </Collapsible>
  )
}
