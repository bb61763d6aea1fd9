import { create } from 'zustand'
import { onAccountEnd } from '@/lib/account-reset'
import type { FilterType, SortOrder } from '@/types/knowledge-item'

export type SidebarMode = 'browse' | 'search'

/**
 * The left sidebar's browser state, shared by the search bar, the filter
 * panel and the list body: the list's sort order, filter type and tags, and
 * the sidebar's mode with its search text. Lives for the page; reset when the
 * account signs out.
 */
interface BrowserState {
  sortOrder: SortOrder
  filterType: FilterType
  tags: string[]
  mode: SidebarMode
  searchText: string
  aiMode: boolean
  setSortOrder: (sortOrder: SortOrder) => void
  setFilterType: (filterType: FilterType) => void
  /** Adds the trimmed text unless it is blank or exactly a tag already. */
  addTag: (text: string) => void
  removeTag: (tag: string) => void
  clearFilters: () => void
  setSearchText: (text: string) => void
  setMode: (mode: SidebarMode) => void
  setAiMode: (on: boolean) => void
}

const initial = {
  sortOrder: 'recent' as SortOrder,
  filterType: 'all' as FilterType,
  tags: [] as string[],
  mode: 'browse' as SidebarMode,
  searchText: '',
  aiMode: false,
}

export const useBrowserStore = create<BrowserState>()((set) => ({
  ...initial,
  setSortOrder: (sortOrder) => set({ sortOrder }),
  setFilterType: (filterType) => set({ filterType }),
  addTag: (text) =>
    set((s) => {
      const tag = text.trim()
      return tag === '' || s.tags.includes(tag) ? s : { tags: [...s.tags, tag] }
    }),
  removeTag: (tag) => set((s) => ({ tags: s.tags.filter((t) => t !== tag) })),
  clearFilters: () => set({ sortOrder: initial.sortOrder, filterType: initial.filterType, tags: [] }),
  setSearchText: (searchText) => set({ searchText }),
  setMode: (mode) => set({ mode }),
  setAiMode: (aiMode) => set({ aiMode }),
}))

onAccountEnd(() => useBrowserStore.setState(initial))
