import { SearchX } from 'lucide-react'
import { Button } from '@/components/ui/button'
import { useBrowserStore } from '../stores/browser-store'

/** The body in search mode. This version's search finds nothing: the list is always empty. */
export function SearchResults() {
  const searchText = useBrowserStore((s) => s.searchText)
  const setSearchText = useBrowserStore((s) => s.setSearchText)
  const setMode = useBrowserStore((s) => s.setMode)
  const results: never[] = []
  const browseAll = () => {
    setSearchText('')
    setMode('browse')
  }

  return (
    <section aria-label="Search results" className="flex flex-col gap-3 px-1">
      {/* The search text is the user's own and may be long: the header wraps
          rather than cutting it off in the narrow panel. */}
      <div className="flex items-start justify-between gap-2">
        <p data-slot="search-results-header" className="min-w-0 flex-1 pt-1.5 text-xs break-words text-muted-foreground">
          {results.length} result{results.length === 1 ? '' : 's'} for "{searchText}"
        </p>
        <Button variant="ghost" size="sm" className="h-7 shrink-0 px-2 text-xs" onClick={browseAll}>
          Browse all items
        </Button>
      </div>
      {results.length === 0 && (
        <div className="flex flex-col items-center gap-2 py-8 text-center">
          <SearchX className="size-8 text-muted-foreground" aria-hidden="true" />
          <p className="text-sm font-medium">No results found</p>
          <p className="text-xs text-muted-foreground">
            Try adjusting your search terms or{' '}
            <button type="button" className="text-primary underline-offset-2 hover:underline" onClick={browseAll}>
              browse all items
            </button>
          </p>
        </div>
      )}
    </section>
  )
}
