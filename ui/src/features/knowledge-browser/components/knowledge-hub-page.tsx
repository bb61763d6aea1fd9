import * as React from 'react'
import { useNavigate, useParams } from 'react-router'
import { ChevronDown, Clock, LayoutGrid, List, Plus, Star } from 'lucide-react'
import { KnowledgeItemTypeIcon } from '@/components/knowledge/knowledge-item-type'
import { Badge } from '@/components/ui/badge'
import { Button } from '@/components/ui/button'
import { Card, CardContent, CardHeader, CardTitle } from '@/components/ui/card'
import {
  DropdownMenu,
  DropdownMenuContent,
  DropdownMenuItem,
  DropdownMenuTrigger,
} from '@/components/ui/dropdown-menu'
import { InlineMessage } from '@/components/ui/inline-message'
import { Skeleton } from '@/components/ui/skeleton'
import { RefreshFailed } from '@/components/errors/refresh-failed'
import { Tabs, TabsContent, TabsList, TabsTrigger } from '@/components/ui/tabs'
import { allKinds, getKnowledgeItemTypeLabel, hubCreateKinds, slugToKind } from '@/config/knowledge-item-kinds'
import { createPath, viewPath } from '@/config/paths'
import { useKnowledgeItems, useKnowledgeItemsCount } from '@/features/knowledge-items/api'
import { cn } from '@/lib/utils'
import { useKnowledgeUiStore } from '@/stores/knowledge-ui-store'
import type { KnowledgeItem, KnowledgeItemFilters, KnowledgeItemType } from '@/types/knowledge-item'

// The library (or one kind of it), newest update first; and its favourites.
export function hubFilters(kind: KnowledgeItemType | null): { recent: KnowledgeItemFilters; starred: KnowledgeItemFilters } {
  return {
    recent: { knowledgeItemType: kind, projectId: '', sortOrder: 'updated', filterType: 'all' },
    starred: { knowledgeItemType: kind, projectId: '', sortOrder: 'updated', filterType: 'starred', isFavourite: true },
  }
}

type View = 'grid' | 'list'

function formatUpdated(seconds: number): string {
  return new Date(seconds * 1000).toLocaleString(undefined, { dateStyle: 'medium', timeStyle: 'short' })
}

function lastUpdatedText(seconds: number | undefined): string {
  if (seconds === undefined) return '—'
  const date = new Date(seconds * 1000)
  return date.toDateString() === new Date().toDateString()
    ? 'Today'
    : date.toLocaleDateString(undefined, { dateStyle: 'medium' })
}

function TagLine({ tags, shown }: { tags: string[]; shown: number }) {
  if (tags.length === 0) return null
  return (
    <div className="flex flex-wrap items-center gap-1">
      {tags.slice(0, shown).map((tag) => (
        <Badge key={tag} variant="secondary" className="max-w-[120px] truncate text-[0.7rem]">
          {tag}
        </Badge>
      ))}
      {tags.length > shown && <span className="text-xs text-muted-foreground">+{tags.length - shown}</span>}
    </div>
  )
}

function useOpenItem() {
  const navigate = useNavigate()
  const select = useKnowledgeUiStore((s) => s.setSelectedKnowledgeItem)
  return (item: KnowledgeItem) => {
    select(item)
    navigate(viewPath(item.knowledgeItemType, item.id))
  }
}

function ItemCard({ item }: { item: KnowledgeItem }) {
  const open = useOpenItem()
  return (
    <button
      type="button"
      onClick={() => open(item)}
      className="flex flex-col gap-2 rounded-lg border bg-card p-4 text-left text-card-foreground shadow-xs transition-colors outline-none hover:bg-accent/50 focus-visible:ring-2 focus-visible:ring-ring"
    >
      <div className="flex items-center gap-2">
        <KnowledgeItemTypeIcon type={item.knowledgeItemType} size={28} showBackground />
        <span className="min-w-0 flex-1 truncate font-medium">{item.title}</span>
        {item.isFavourite && <Star className="size-4 shrink-0 fill-amber-400 text-amber-400" aria-label="Starred" />}
      </div>
      {item.description && <p className="line-clamp-2 text-sm text-muted-foreground">{item.description}</p>}
      <TagLine tags={item.tags} shown={2} />
      <span className="mt-auto flex items-center gap-1 text-xs text-muted-foreground">
        <Clock className="size-3" aria-hidden="true" />
        {formatUpdated(item.updatedAt)}
      </span>
    </button>
  )
}

function ItemRow({ item }: { item: KnowledgeItem }) {
  const open = useOpenItem()
  return (
    <button
      type="button"
      onClick={() => open(item)}
      className="flex w-full items-center gap-3 rounded-md px-3 py-2 text-left outline-none hover:bg-accent/50 focus-visible:ring-2 focus-visible:ring-ring"
    >
      <KnowledgeItemTypeIcon type={item.knowledgeItemType} size={24} showBackground />
      <div className="min-w-0 flex-1">
        <div className="truncate text-sm font-medium">{item.title}</div>
        {item.description && <div className="truncate text-xs text-muted-foreground">{item.description}</div>}
      </div>
      <TagLine tags={item.tags} shown={1} />
      <span className="shrink-0 text-xs text-muted-foreground">{formatUpdated(item.updatedAt)}</span>
    </button>
  )
}

function Items({
  items,
  view,
  loading,
  failed,
  empty,
}: {
  items: KnowledgeItem[] | undefined
  view: View
  loading: boolean
  failed: boolean
  empty: string
}) {
  if (failed && !items) return <InlineMessage type="error" message="Failed to load knowledge items" />
  if (loading || !items) {
    return (
      <div className="grid gap-3 sm:grid-cols-2 xl:grid-cols-3">
        {Array.from({ length: 3 }, (_, i) => (
          <Skeleton key={i} className="h-28" />
        ))}
      </div>
    )
  }
  if (items.length === 0) return <p className="py-6 text-center text-sm text-muted-foreground">{empty}</p>
  if (view === 'list') {
    return (
      <div className="flex flex-col divide-y rounded-lg border" role="list">
        {items.map((item) => (
          <div role="listitem" key={item.id}>
            <ItemRow item={item} />
          </div>
        ))}
      </div>
    )
  }
  return (
    <div className="grid gap-3 sm:grid-cols-2 xl:grid-cols-3" role="list">
      {items.map((item) => (
        <div role="listitem" key={item.id} className="grid">
          <ItemCard item={item} />
        </div>
      ))}
    </div>
  )
}

const views = [
  { view: 'grid', label: 'Grid view', Icon: LayoutGrid },
  { view: 'list', label: 'List view', Icon: List },
] as const

function ViewSwitch({ view, onChange }: { view: View; onChange: (view: View) => void }) {
  return (
    <div className="flex rounded-md border p-0.5">
      {views.map(({ view: v, label, Icon }) => (
        <Button
          key={v}
          variant={view === v ? 'secondary' : 'ghost'}
          size="icon"
          className="size-7"
          aria-label={label}
          aria-pressed={view === v}
          onClick={() => onChange(v)}
        >
          <Icon />
        </Button>
      ))}
    </div>
  )
}

/** A titled list of items, with what the title row offers beside it (a link to the full list, the view switch). */
function ItemSection({
  title,
  action,
  query,
  items,
  view,
  empty,
}: {
  title: string
  action: React.ReactNode
  query: { isPending: boolean; isError: boolean; error: unknown }
  /** Undefined until the list has loaded once. */
  items: KnowledgeItem[] | undefined
  view: View
  empty: string
}) {
  return (
    <section className="flex flex-col gap-3">
      <div className="flex items-center justify-between">
        <h2 className="text-lg font-semibold">{title}</h2>
        {action}
      </div>
      {/* Items once loaded stay when reading them again fails. */}
      {query.isError && items && <RefreshFailed subject="this list" error={query.error} />}
      <Items items={items} view={view} loading={query.isPending} failed={query.isError} empty={empty} />
    </section>
  )
}

function Figure({ label, value }: { label: string; value: React.ReactNode }) {
  return (
    <Card className="gap-1 py-4">
      <CardHeader className="px-4">
        <CardTitle className="text-sm font-medium text-muted-foreground">{label}</CardTitle>
      </CardHeader>
      <CardContent className="px-4 text-2xl font-semibold">{value}</CardContent>
    </Card>
  )
}

function CreateNew({ kind }: { kind: KnowledgeItemType | null }) {
  const navigate = useNavigate()
  if (kind) {
    return (
      <Button onClick={() => navigate(createPath(kind))}>
        <Plus />
        Create New
      </Button>
    )
  }
  return (
    <DropdownMenu>
      <DropdownMenuTrigger asChild>
        <Button>
          <Plus />
          Create New
          <ChevronDown />
        </Button>
      </DropdownMenuTrigger>
      <DropdownMenuContent align="end">
        {hubCreateKinds.map((k) => (
          <DropdownMenuItem key={k} onSelect={() => navigate(createPath(k))}>
            <KnowledgeItemTypeIcon type={k} size={18} />
            {getKnowledgeItemTypeLabel(k)}
          </DropdownMenuItem>
        ))}
      </DropdownMenuContent>
    </DropdownMenu>
  )
}

/**
 * The main column at "/" and "/items/:item-type?": the user's real library,
 * or the kind the address names, at a glance (its total, what changed last,
 * what is starred). Figures no command answers, such as counts per tag or
 * per kind, are not shown: a kind's page has no total.
 */
export function KnowledgeHubPage() {
  const params = useParams()
  const kind = slugToKind(params['item-type']) ?? null
  const [tab, setTab] = React.useState('overview')
  const [view, setView] = React.useState<View>('grid')
  const filters = React.useMemo(() => hubFilters(kind), [kind])
  // The count command counts the whole library only.
  const count = useKnowledgeItemsCount({ enabled: kind === null })
  const recent = useKnowledgeItems(20, 1, filters.recent)
  const starred = useKnowledgeItems(20, 1, filters.starred)
  const recentItems = recent.data?.pages[0]
  // The overview shows the first few of each list; its tab shows all of them.
  const lists = [
    {
      tab: 'recent',
      title: 'Recently Updated',
      tabTitle: 'Recently Updated Items',
      query: recent,
      items: recentItems,
      overview: 3,
      empty: 'No items yet.',
    },
    {
      tab: 'starred',
      title: 'Starred Items',
      tabTitle: 'Starred Items',
      query: starred,
      items: starred.data?.pages[0],
      overview: 2,
      empty: 'No starred items yet.',
    },
  ]

  return (
    <div className="mx-auto flex w-full max-w-6xl flex-col gap-6">
      <div className="flex flex-wrap items-center justify-between gap-3">
        <h1 className="text-2xl font-semibold tracking-tight">{kind ? getKnowledgeItemTypeLabel(kind) : 'Knowledge Hub'}</h1>
        <CreateNew kind={kind} />
      </div>
      <Tabs value={tab} onValueChange={setTab} className="gap-4">
        <TabsList>
          <TabsTrigger value="overview">Overview</TabsTrigger>
          <TabsTrigger value="recent">Recent</TabsTrigger>
          <TabsTrigger value="starred">Starred</TabsTrigger>
          <TabsTrigger value="browse">Browse</TabsTrigger>
        </TabsList>

        <TabsContent value="overview" className="flex flex-col gap-6">
          <div className="grid gap-3 sm:grid-cols-2">
            {kind === null && (
              <Figure label="Total Items" value={count.isError ? '—' : count.isPending ? <Skeleton className="h-8 w-16" /> : count.data} />
            )}
            <Figure
              label="Last Updated"
              value={recentItems ? lastUpdatedText(recentItems[0]?.updatedAt) : recent.isPending ? <Skeleton className="h-8 w-24" /> : '—'}
            />
          </div>
          {lists.map((list) => (
            <ItemSection
              key={list.tab}
              title={list.title}
              action={
                <Button variant="ghost" size="sm" onClick={() => setTab(list.tab)}>
                  View all
                </Button>
              }
              query={list.query}
              items={list.items?.slice(0, list.overview)}
              view="grid"
              empty={list.empty}
            />
          ))}
        </TabsContent>

        {lists.map((list) => (
          <TabsContent key={list.tab} value={list.tab}>
            <ItemSection
              title={list.tabTitle}
              action={<ViewSwitch view={view} onChange={setView} />}
              query={list.query}
              items={list.items}
              view={view}
              empty={list.empty}
            />
          </TabsContent>
        ))}

        <TabsContent value="browse" className="flex flex-col gap-3">
          <h2 className="text-lg font-semibold">Browse by Type</h2>
          <div className="grid gap-3 sm:grid-cols-2 xl:grid-cols-4">
            {allKinds.map((k) => (
              <div key={k} className={cn('flex items-center gap-3 rounded-lg border bg-card p-4')}>
                <KnowledgeItemTypeIcon type={k} size={32} showBackground />
                <span className="text-sm font-medium">{getKnowledgeItemTypeLabel(k)}</span>
              </div>
            ))}
          </div>
        </TabsContent>
      </Tabs>
    </div>
  )
}
