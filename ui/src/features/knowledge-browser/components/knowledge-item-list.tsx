import * as React from 'react'
import { useNavigate } from 'react-router'
import { ErrorPanel } from '@/components/errors/error-panel'
import { RefreshFailed } from '@/components/errors/refresh-failed'
import { Button } from '@/components/ui/button'
import { InlineMessage } from '@/components/ui/inline-message'
import { KnowledgeItemTypeIcon } from '@/components/knowledge/knowledge-item-type'
import { SidebarMenuSkeleton } from '@/components/ui/sidebar'
import { viewPath } from '@/config/paths'
import { useKnowledgeItems } from '@/features/knowledge-items/api'
import { useInView } from '@/hooks/use-in-view'
import { cn } from '@/lib/utils'
import { useKnowledgeUiStore } from '@/stores/knowledge-ui-store'
import type { KnowledgeItem } from '@/types/knowledge-item'
import { useListFilters } from '../hooks/use-list-filters'

export const PAGE_SIZE = 20

const reasonOf = (error: unknown) => (error instanceof Error ? error.message : String(error))

const ItemRow = React.memo(function ItemRow({ item, selected }: { item: KnowledgeItem; selected: boolean }) {
  const navigate = useNavigate()
  const select = useKnowledgeUiStore((s) => s.setSelectedKnowledgeItem)
  return (
    <li>
      <button
        type="button"
        data-item-id={item.id}
        data-active={selected}
        aria-current={selected ? 'true' : undefined}
        onClick={() => {
          select(item)
          navigate(viewPath(item.knowledgeItemType, item.id))
        }}
        className={cn(
          'flex h-9 w-full items-center gap-2 rounded-md px-2 text-left text-sm outline-none hover:bg-sidebar-accent hover:text-sidebar-accent-foreground focus-visible:ring-2 focus-visible:ring-sidebar-ring',
          'data-[active=true]:bg-sidebar-accent data-[active=true]:font-medium data-[active=true]:text-sidebar-accent-foreground',
        )}
      >
        <KnowledgeItemTypeIcon type={item.knowledgeItemType} size={24} showBackground />
        <span className="min-w-0 flex-1 truncate">{item.title}</span>
      </button>
    </li>
  )
})

/**
 * The user's items of the chosen kind and project, 20 at a time; the next
 * page is asked for when the marker under the rows comes within 50 pixels of
 * the panel's visible area.
 */
export function KnowledgeItemList() {
  const filters = useListFilters()
  const { data, error, isPending, isRefetchError, isFetchNextPageError, hasNextPage, isFetchingNextPage, fetchNextPage } =
    useKnowledgeItems(PAGE_SIZE, 1, filters)
  // Matched by id: a reload brings new objects for the same items.
  const selectedId = useKnowledgeUiStore((s) => s.selectedKnowledgeItem?.id ?? null)
  const { ref: markerRef, inView } = useInView<HTMLDivElement>({ rootMargin: '50px', threshold: 0.1 })

  // A page that failed is asked for again only on request: asking whenever
  // the marker is in view would repeat the failure without end.
  React.useEffect(() => {
    if (inView && hasNextPage && !isFetchingNextPage && !isFetchNextPageError) void fetchNextPage()
  }, [inView, hasNextPage, isFetchingNextPage, isFetchNextPageError, fetchNextPage])

  if (isPending && !error) {
    return (
      <div aria-label="Loading knowledge items" aria-busy="true">
        {Array.from({ length: 5 }, (_, i) => (
          <SidebarMenuSkeleton key={i} showIcon />
        ))}
      </div>
    )
  }
  // Rows once loaded stay when reading them again, or the next page, fails.
  if (error && !data) return <ErrorPanel message="Failed to load knowledge items" />
  if (!data || data.pages[0].length === 0) return null

  return (
    <nav aria-label="Knowledge items">
      {isRefetchError && <RefreshFailed subject="the list" error={error} className="mb-2" />}
      {data.pages.map((page, index) => (
        <ul key={data.pageParams[index] as number} className="flex flex-col gap-0.5">
          {page.map((item) => (
            <ItemRow key={item.id} item={item} selected={item.id === selectedId} />
          ))}
        </ul>
      ))}
      {isFetchNextPageError ? (
        <div className="mt-2 space-y-2">
          <InlineMessage type="error" message={`Could not load more items: ${reasonOf(error)}`} />
          <Button variant="outline" size="sm" className="w-full" onClick={() => void fetchNextPage()}>
            Try again
          </Button>
        </div>
      ) : (
        (hasNextPage || isFetchingNextPage) && (
          // Drawn anew for every page loaded: the next page waits for this
          // marker's own observation, never for where the last one was.
          <div key={data.pages.length} ref={markerRef} data-slot="load-more" className="min-h-2">
            {isFetchingNextPage && <SidebarMenuSkeleton showIcon />}
          </div>
        )
      )}
    </nav>
  )
}
