import { useBrowserStore } from '../stores/browser-store'
import { FilterPanel } from './filter-panel'
import { KnowledgeItemList } from './knowledge-item-list'
import { SearchResults } from './search-results'

/** The wide panel's body: the search results in search mode, else the filters over the item list. */
export function SidebarBody() {
  const mode = useBrowserStore((s) => s.mode)
  if (mode === 'search') return <SearchResults />
  return (
    <div className="flex flex-col gap-2">
      {/* The panel stays above the rows while they scroll under it. */}
      <div data-slot="filter-panel-place" className="sticky top-0 z-10 bg-sidebar">
        <FilterPanel />
      </div>
      <KnowledgeItemList />
    </div>
  )
}
