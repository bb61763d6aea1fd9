import * as React from 'react'
import { Clock, Search, Sparkles, X } from 'lucide-react'
import { Badge } from '@/components/ui/badge'
import { Button } from '@/components/ui/button'
import { Tooltip, TooltipContent, TooltipTrigger } from '@/components/ui/tooltip'
import { cn } from '@/lib/utils'
import { clearRecentSearches, readRecentSearches, storeRecentSearches, withRecentSearch } from '../recent-searches'
import { useBrowserStore } from '../stores/browser-store'

/**
 * The sidebar's search field. It keeps the five most recent searches; the
 * search itself finds nothing in this version (the results body says so).
 */
export function SearchBar() {
  const { searchText, mode, aiMode, setSearchText, setMode, setAiMode } = useBrowserStore()
  const [recent, setRecent] = React.useState<string[]>(readRecentSearches)
  const [focused, setFocused] = React.useState(false)
  const inputRef = React.useRef<HTMLInputElement>(null)

  const remember = (text: string) => {
    const next = withRecentSearch(recent, text)
    setRecent(next)
    storeRecentSearches(next)
  }

  const backToBrowse = () => {
    setSearchText('')
    setMode('browse')
  }

  const showRecent = focused && searchText === '' && recent.length > 0

  return (
    <div className="relative">
      <div
        className={cn(
          'flex items-center gap-1.5 rounded-md border border-input bg-background px-2 shadow-xs focus-within:ring-2 focus-within:ring-ring/50 dark:bg-input/30',
          aiMode && 'border-transparent bg-linear-to-r from-violet-500/15 via-fuchsia-500/15 to-sky-500/15 ring-1 ring-violet-500/40',
        )}
      >
        {aiMode ? (
          <Sparkles className="size-4 shrink-0 text-violet-500" aria-hidden="true" />
        ) : (
          <Search className="size-4 shrink-0 text-muted-foreground" aria-hidden="true" />
        )}
        <input
          ref={inputRef}
          type="text"
          value={searchText}
          placeholder={aiMode ? 'Ask anything...' : 'Search...'}
          aria-label="Search"
          className="h-8 min-w-0 flex-1 bg-transparent text-sm outline-none placeholder:text-muted-foreground"
          onFocus={() => setFocused(true)}
          // Later than a click on a recent entry, which must land first.
          onBlur={() => setTimeout(() => setFocused(false), 150)}
          onChange={(e) => {
            setSearchText(e.target.value)
            if (e.target.value !== '' && mode === 'browse') setMode('search')
          }}
          onKeyDown={(e) => {
            if (e.key === 'Enter') {
              e.preventDefault()
              const text = searchText.trim()
              if (text !== '') remember(text)
            } else if (e.key === 'Escape') {
              backToBrowse()
              inputRef.current?.blur()
            }
          }}
        />
        {aiMode && (
          <Badge variant="secondary" className="h-5 shrink-0 px-1.5 text-[0.65rem]">
            AI Search
          </Badge>
        )}
        {searchText !== '' && (
          <button
            type="button"
            aria-label="Clear search"
            className="rounded-sm p-0.5 text-muted-foreground hover:text-foreground"
            onMouseDown={(e) => e.preventDefault()}
            onClick={() => {
              backToBrowse()
              inputRef.current?.focus()
            }}
          >
            <X className="size-3.5" />
          </button>
        )}
        <Tooltip>
          <TooltipTrigger asChild>
            <Button
              type="button"
              variant="ghost"
              size="icon"
              className={cn('size-6 shrink-0', aiMode && 'text-violet-500')}
              aria-label={aiMode ? 'Disable AI search' : 'Enable AI search'}
              aria-pressed={aiMode}
              onClick={() => {
                const on = !aiMode
                setAiMode(on)
                if (on) inputRef.current?.focus()
              }}
            >
              <Sparkles className="size-3.5" />
            </Button>
          </TooltipTrigger>
          <TooltipContent side="bottom">{aiMode ? 'Disable AI search' : 'Enable AI search'}</TooltipContent>
        </Tooltip>
      </div>
      {aiMode && <p className="mt-1 text-[0.7rem] text-muted-foreground">Shift + Enter for new line</p>}
      {showRecent && (
        <div
          role="region"
          aria-label="Recent searches"
          className="absolute inset-x-0 top-full z-20 mt-1 rounded-md border bg-popover p-1 text-popover-foreground shadow-md"
          onMouseDown={(e) => e.preventDefault()}
        >
          <div className="flex items-center justify-between px-2 py-1">
            <span className="text-xs font-medium text-muted-foreground">Recent searches</span>
            <button
              type="button"
              className="text-xs text-muted-foreground hover:text-foreground"
              onClick={() => {
                setRecent([])
                clearRecentSearches()
              }}
            >
              Clear
            </button>
          </div>
          <ul>
            {recent.map((entry) => (
              <li key={entry}>
                <button
                  type="button"
                  className="flex w-full items-center gap-2 rounded-sm px-2 py-1.5 text-left text-sm hover:bg-accent hover:text-accent-foreground"
                  onClick={() => {
                    setSearchText(entry)
                    setMode('search')
                    remember(entry)
                  }}
                >
                  <Clock className="size-3.5 shrink-0 text-muted-foreground" aria-hidden="true" />
                  <span className="truncate">{entry}</span>
                </button>
              </li>
            ))}
          </ul>
        </div>
      )}
    </div>
  )
}
