import { act, screen, waitFor, within } from '@testing-library/react'
import userEvent from '@testing-library/user-event'
import { describe, expect, it, vi } from 'vitest'
import { useKnowledgeUiStore } from '@/stores/knowledge-ui-store'
import { useProjectStore } from '@/stores/project-store'
import { signedInBridge, testUser } from '@/testing/fake-bridge'
import { currentLocation, renderApp } from '@/testing/render'
import type { KnowledgeItem } from '@/types/knowledge-item'
import { activeFilterCount, buildKnowledgeItemFilters } from './filters'
import { readRecentSearches, withRecentSearch } from './recent-searches'

const base = { kind: null, projectId: null, sortOrder: 'recent', filterType: 'all', tags: [] } as const

describe('the filters record', () => {
  it.each([
    ['nothing chosen', {}, { knowledgeItemType: null, projectId: '', sortOrder: 'recent', filterType: 'all' }],
    ['favourites', { filterType: 'starred' }, { knowledgeItemType: null, projectId: '', sortOrder: 'recent', filterType: 'starred', isFavourite: true }],
    ['last 7 days', { filterType: 'week' }, { knowledgeItemType: null, projectId: '', sortOrder: 'recent', filterType: 'week' }],
    [
      'kind, project, sort and tags',
      { kind: 'note', projectId: 'p-1', sortOrder: 'alphabetical-desc', tags: ['a', 'B'] },
      { knowledgeItemType: 'note', projectId: 'p-1', sortOrder: 'alphabetical-desc', filterType: 'all', tags: ['a', 'B'] },
    ],
  ] as const)('%s', (_case, change, expected) => {
    const filters = buildKnowledgeItemFilters({ ...base, ...change, tags: [...(('tags' in change && change.tags) || [])] })
    // Exact keys: an absent key is not sent at all.
    expect(JSON.parse(JSON.stringify(filters))).toStrictEqual(expected)
  })

  it.each([
    ['all', [], 0],
    ['all', ['x'], 1],
    ['month', [], 1],
    ['starred', ['x', 'y'], 3],
  ] as const)('filter %s with tags %j counts %i', (filterType, tags, count) => {
    expect(activeFilterCount(filterType, [...tags])).toBe(count)
  })
})

describe('recent searches', () => {
  it('puts the newest first without duplicates and keeps five', () => {
    let list: string[] = []
    for (const text of ['a', 'b', 'a']) list = withRecentSearch(list, text)
    expect(list).toEqual(['a', 'b'])
    for (const text of ['1', '2', '3', '4', '5', '6']) list = withRecentSearch(list, text)
    expect(list).toEqual(['6', '5', '4', '3', '2'])
  })

  it.each(['{"a":1}', '[1,2]', 'not json', '"text"', 'null'])('treats the stored value %s as no searches', (stored) => {
    localStorage.setItem('recentSearches', stored)
    expect(readRecentSearches()).toEqual([])
  })
})

function item(id: string, title: string, kind: KnowledgeItem['knowledgeItemType'] = 'note'): KnowledgeItem {
  return {
    id, userId: testUser.sub, projectId: null, projectName: null, knowledgeItemType: kind, title, description: null,
    tags: [], createdAt: 1, updatedAt: 1, isFavourite: false, content: 'c', language: null, url: null, format: null,
    sourceUrl: null, version: null, specification: null,
  }
}

function browserBridge(items: KnowledgeItem[] = []) {
  return signedInBridge()
    .answer('get_projects', [])
    .on('get_knowledge_items', (args) => ((args.offset as number) === 0 ? items : []))
}

const lastFilters = (bridge: ReturnType<typeof browserBridge>) => bridge.callsTo('get_knowledge_items').at(-1)?.filters

// At "/settings" the main column asks for no items, so every list call is the sidebar's.
describe('item list and filter panel', () => {
  it('asks for the first page with the empty choices, then follows the kind, project and filters', async () => {
    const bridge = browserBridge([item('i-1', 'First note')])
    renderApp({ route: '/settings' })
    expect(await screen.findByRole('button', { name: 'First note' })).toBeInTheDocument()
    expect(bridge.callsTo('get_knowledge_items')[0]).toEqual({
      userId: testUser.sub,
      limit: 20,
      offset: 0,
      filters: { knowledgeItemType: null, projectId: '', sortOrder: 'recent', filterType: 'all' },
    })

    await userEvent.click(screen.getByRole('button', { name: 'Notes' }))
    await waitFor(() => expect(lastFilters(bridge)).toMatchObject({ knowledgeItemType: 'note' }))
    useProjectStore.getState().setActiveProject({ id: 'p-9', userId: testUser.sub, name: 'P' })
    await waitFor(() => expect(lastFilters(bridge)).toMatchObject({ knowledgeItemType: 'note', projectId: 'p-9' }))

    await userEvent.click(screen.getByRole('button', { name: /Filters & Sort/ }))
    await userEvent.click(await screen.findByRole('combobox', { name: 'Filter:' }))
    await userEvent.click(await screen.findByRole('option', { name: 'Favourites' }))
    await waitFor(() => expect(lastFilters(bridge)).toMatchObject({ filterType: 'starred', isFavourite: true }))
    expect(lastFilters(bridge)).not.toHaveProperty('tags')
  })

  it('adds a tag once ("notes" twice is one chip, "Notes" a second), counts it, and "Clear all filters" resets all', async () => {
    const bridge = browserBridge()
    renderApp({ route: '/settings' })
    await userEvent.click(await screen.findByRole('button', { name: /Filters & Sort/ }))
    // Only the sort order changed: nothing to clear.
    await userEvent.click(await screen.findByRole('combobox', { name: 'Sort:' }))
    await userEvent.click(await screen.findByRole('option', { name: 'A-Z' }))
    expect(screen.queryByRole('button', { name: 'Clear all filters' })).toBeNull()

    const field = screen.getByPlaceholderText('Add tags (press Enter)')
    await userEvent.type(field, 'notes{Enter}  notes {Enter}Notes{Enter}   {Enter}')
    expect(field).toHaveValue('')
    expect(screen.getAllByRole('button', { name: /^Remove tag / }).map((b) => b.textContent)).toEqual(['notes', 'Notes'])
    expect(screen.getByRole('button', { name: /Filters & Sort/ })).toHaveTextContent('2')
    await waitFor(() => expect(lastFilters(bridge)).toMatchObject({ sortOrder: 'alphabetical', tags: ['notes', 'Notes'] }))

    await userEvent.click(screen.getByRole('button', { name: 'Clear all filters' }))
    await waitFor(() =>
      expect(lastFilters(bridge)).toStrictEqual({ knowledgeItemType: null, projectId: '', sortOrder: 'recent', filterType: 'all' }),
    )
    expect(screen.queryAllByRole('button', { name: /^Remove tag / })).toEqual([])
  })

  it('highlights the opened row by id, also after a reload brings new objects', async () => {
    browserBridge([item('i-1', 'One'), item('i-2', 'Two', 'codeSnippet')])
    const { queryClient } = renderApp({ route: '/settings' })
    await userEvent.click(await screen.findByRole('button', { name: 'Two' }))
    expect(currentLocation()).toBe('/items/code-snippet/i-2')
    expect(useKnowledgeUiStore.getState().selectedKnowledgeItem?.id).toBe('i-2')
    await queryClient.invalidateQueries({ queryKey: ['knowledgeItems'] })
    await waitFor(() => expect(screen.getByRole('button', { name: 'Two' })).toHaveAttribute('data-active', 'true'))
    expect(screen.getByRole('button', { name: 'One' })).toHaveAttribute('data-active', 'false')
  })

  it('an empty library shows neither rows nor an empty-state text', async () => {
    const bridge = browserBridge([])
    renderApp({ route: '/settings' })
    await waitFor(() => expect(bridge.callsTo('get_knowledge_items')).toHaveLength(1))
    const list = screen.getByRole('button', { name: /Filters & Sort/ }).parentElement!.parentElement!
    await waitFor(() => expect(within(list).queryByLabelText('Loading knowledge items')).toBeNull())
    expect(within(list).queryByRole('navigation')).toBeNull()
  })

  it('a failed load shows the error panel in place of the list and keeps the filters', async () => {
    signedInBridge().answer('get_projects', []).reject('get_knowledge_items', 'Failed to find many KnowledgeItems.')
    vi.spyOn(console, 'error').mockImplementation(() => undefined)
    renderApp({ route: '/settings' })
    expect(await screen.findByText('Failed to load knowledge items')).toBeInTheDocument()
    expect(screen.getByRole('button', { name: 'Go Back' })).toBeInTheDocument()
    expect(screen.getByRole('button', { name: /Filters & Sort/ })).toBeInTheDocument()
  })
})

/**
 * Stands in for the browser's IntersectionObserver: the test says when a
 * watched element comes into view or leaves it, as scrolling would.
 */
class FakeIntersectionObserver {
  static all: FakeIntersectionObserver[] = []
  readonly watched = new Set<Element>()
  constructor(private readonly callback: IntersectionObserverCallback) {
    FakeIntersectionObserver.all.push(this)
  }
  observe(element: Element) {
    this.watched.add(element)
  }
  unobserve(element: Element) {
    this.watched.delete(element)
  }
  disconnect() {
    this.watched.clear()
  }
  takeRecords() {
    return []
  }
  /** Reports the element now in view (or not) to every observer watching it. */
  static report(element: Element, isIntersecting: boolean) {
    for (const observer of FakeIntersectionObserver.all.filter((o) => o.watched.has(element))) {
      observer.callback([{ target: element, isIntersecting } as IntersectionObserverEntry], observer as unknown as IntersectionObserver)
    }
  }
}

describe('paging of the item list', () => {
  const marker = () => document.querySelector('[data-slot=load-more]')
  // Role queries walk the accessibility tree of the whole window, which is
  // slow with 40 rows: rows and rail buttons are found by their attributes.
  const row = (id: string) => waitFor(() => expect(document.querySelector(`[data-item-id="${id}"]`)).not.toBeNull())
  const rail = async (label: string) => {
    await waitFor(() => expect(document.querySelector(`button[aria-label="${label}"]`)).not.toBeNull())
    await userEvent.click(document.querySelector(`button[aria-label="${label}"]`)!)
  }
  // The sidebar's list, not the kind's hub page in the main column (sorted by update).
  const offsetsFor = (bridge: ReturnType<typeof signedInBridge>, kind: string) =>
    bridge
      .callsTo('get_knowledge_items')
      .filter((args) => {
        const filters = args.filters as { knowledgeItemType: string | null; sortOrder: string }
        return filters.knowledgeItemType === kind && filters.sortOrder === 'recent'
      })
      .map((args) => args.offset)

  const notes = [item('n-1', 'Only note')]
  const links = Array.from({ length: 45 }, (_, i) => item(`l-${i}`, `Link ${i}`, 'link'))
  function pagedBridge() {
    return signedInBridge()
      .answer('get_projects', [])
      .on('get_knowledge_items', (args) => {
        const { knowledgeItemType } = args.filters as { knowledgeItemType: string | null }
        const offset = args.offset as number
        const all = knowledgeItemType === 'note' ? notes : knowledgeItemType === 'link' ? links : []
        return all.slice(offset, offset + 20)
      })
  }
  const settle = () => new Promise((resolve) => setTimeout(resolve, 100))

  it('a list shown right after a list of one row asks for nothing more until its own marker is reached', async () => {
    vi.stubGlobal('IntersectionObserver', FakeIntersectionObserver)
    FakeIntersectionObserver.all = []
    try {
      const bridge = pagedBridge()
      renderApp({ route: '/settings' })
      // A list of one row: its marker shows in the panel, so the next page is
      // asked for and, empty, ends the list.
      await rail('Notes')
      await row('n-1')
      await waitFor(() => expect(marker()).not.toBeNull())
      act(() => FakeIntersectionObserver.report(marker()!, true))
      await waitFor(() => expect(offsetsFor(bridge, 'note')).toEqual([0, 20]))
      await waitFor(() => expect(marker()).toBeNull())

      // The next list starts at the top, its marker out of view.
      await rail('Links')
      await row('l-19')
      await waitFor(() => expect(marker()).not.toBeNull())
      await settle()
      act(() => FakeIntersectionObserver.report(marker()!, false))
      await settle()
      expect(offsetsFor(bridge, 'link')).toEqual([0])
      act(() => FakeIntersectionObserver.report(marker()!, true))
      await row('l-39')
      expect(offsetsFor(bridge, 'link')).toEqual([0, 20])
    } finally {
      vi.unstubAllGlobals()
    }
  })

  it('after a page arrives, the next one waits until the marker, pushed down by the rows, is reached again', async () => {
    vi.stubGlobal('IntersectionObserver', FakeIntersectionObserver)
    FakeIntersectionObserver.all = []
    try {
      const bridge = pagedBridge()
      renderApp({ route: '/settings' })
      await rail('Links')
      await row('l-19')
      await waitFor(() => expect(marker()).not.toBeNull())
      act(() => FakeIntersectionObserver.report(marker()!, true))
      await row('l-39')
      await settle()
      expect(offsetsFor(bridge, 'link')).toEqual([0, 20])
      act(() => FakeIntersectionObserver.report(marker()!, true))
      await row('l-44')
      expect(offsetsFor(bridge, 'link')).toEqual([0, 20, 40])
    } finally {
      vi.unstubAllGlobals()
    }
  })

  it('a next page that fails keeps the rows, says why, and is asked for again only on request', async () => {
    vi.stubGlobal('IntersectionObserver', FakeIntersectionObserver)
    FakeIntersectionObserver.all = []
    vi.spyOn(console, 'error').mockImplementation(() => undefined)
    try {
      const first = Array.from({ length: 20 }, (_, i) => item(`i-${i}`, `Item ${i}`))
      let failing = true
      const bridge = signedInBridge()
        .answer('get_projects', [])
        .on('get_knowledge_items', (args) => {
          if ((args.offset as number) === 0) return first
          if (failing) return Promise.reject('Failed to find many KnowledgeItems.')
          return [item('i-20', 'Item 20')]
        })
      renderApp({ route: '/settings' })
      await row('i-19')
      await waitFor(() => expect(marker()).not.toBeNull())
      act(() => FakeIntersectionObserver.report(marker()!, true))
      expect(await screen.findByText('Could not load more items: Failed to find many KnowledgeItems.')).toBeInTheDocument()
      expect(document.querySelector('[data-item-id="i-0"]')).not.toBeNull()
      expect(screen.queryByText('Go Back')).toBeNull()
      await new Promise((resolve) => setTimeout(resolve, 100))
      expect(bridge.callsTo('get_knowledge_items').map((args) => args.offset)).toEqual([0, 20])

      failing = false
      await userEvent.click(screen.getByText('Try again'))
      await row('i-20')
      expect(screen.queryByText(/Could not load more items/)).toBeNull()
    } finally {
      vi.unstubAllGlobals()
    }
  })
})

describe('search bar', () => {
  it('one letter switches to search mode with 0 results; deleting it stays; Escape returns to the list', async () => {
    browserBridge([item('i-1', 'Listed')])
    renderApp({ route: '/settings' })
    await screen.findByRole('button', { name: 'Listed' })
    const field = screen.getByRole('textbox', { name: 'Search' })
    await userEvent.type(field, 'q')
    expect(screen.getByText('0 results for "q"')).toBeInTheDocument()
    expect(screen.getByText('No results found')).toBeInTheDocument()
    await userEvent.type(field, '{Backspace}')
    expect(screen.getByText('0 results for ""')).toBeInTheDocument()
    await userEvent.type(field, '{Escape}')
    expect(await screen.findByRole('button', { name: 'Listed' })).toBeInTheDocument()
    expect(field).not.toHaveFocus()
  })

  it('Enter remembers the search; the recent list shows on an empty focused field and can be chosen and cleared', async () => {
    browserBridge()
    renderApp({ route: '/settings' })
    const field = await screen.findByRole('textbox', { name: 'Search' })
    await userEvent.type(field, '  first  {Enter}')
    await userEvent.click(screen.getByRole('button', { name: 'Clear search' }))
    expect(field).toHaveFocus()
    await userEvent.type(field, 'second{Enter}')
    expect(JSON.parse(localStorage.getItem('recentSearches')!)).toEqual(['second', 'first'])
    await userEvent.click(screen.getByRole('button', { name: 'Clear search' }))

    const recent = await screen.findByRole('region', { name: 'Recent searches' })
    await userEvent.click(within(recent).getByRole('button', { name: 'first' }))
    expect(field).toHaveValue('first')
    expect(JSON.parse(localStorage.getItem('recentSearches')!)).toEqual(['first', 'second'])

    await userEvent.click(screen.getByRole('button', { name: 'Clear search' }))
    await userEvent.click(within(await screen.findByRole('region', { name: 'Recent searches' })).getByRole('button', { name: 'Clear' }))
    expect(localStorage.getItem('recentSearches')).toBeNull()
    expect(screen.queryByRole('region', { name: 'Recent searches' })).toBeNull()
  })
})
