import { screen, within } from '@testing-library/react'
import userEvent from '@testing-library/user-event'
import { describe, expect, it } from 'vitest'
import { signedInBridge, testUser } from '@/testing/fake-bridge'
import { currentLocation, renderApp } from '@/testing/render'
import type { KnowledgeItem } from '@/types/knowledge-item'

function item(id: string, title: string, extra: Partial<KnowledgeItem> = {}): KnowledgeItem {
  return {
    id, userId: testUser.sub, projectId: null, projectName: null, knowledgeItemType: 'note', title, description: 'about it',
    tags: ['a', 'b', 'c'], createdAt: 1, updatedAt: 1_700_000_000, isFavourite: false, content: 'c', language: null, url: null,
    format: null, sourceUrl: null, version: null, specification: null, ...extra,
  }
}

const items = [
  item('r-1', 'Latest', { knowledgeItemType: 'codeSnippet' }),
  item('r-2', 'Second'),
  item('r-3', 'Third'),
  item('r-4', 'Fourth'),
]
const starredItems = [item('s-1', 'Starred one', { isFavourite: true }), item('s-2', 'Starred runbook', { knowledgeItemType: 'runbook', isFavourite: true })]
const runbook = item('rb-1', 'Restart the queue', { knowledgeItemType: 'runbook', updatedAt: 1_600_000_000 })

// Answers as the native side filters: by kind when one is asked for.
function hubBridge() {
  return signedInBridge()
    .answer('get_projects', [])
    .answer('get_knowledge_items_count', 1234)
    .on('get_knowledge_items', (args) => {
      if ((args.offset as number) > 0) return []
      const filters = args.filters as { filterType: string; knowledgeItemType: string | null }
      const answer = filters.filterType === 'starred' ? starredItems : [...items, runbook]
      return answer.filter((i) => filters.knowledgeItemType === null || i.knowledgeItemType === filters.knowledgeItemType)
    })
}

describe('knowledge hub', () => {
  it('shows the real total and items, never sample figures', async () => {
    const bridge = hubBridge()
    renderApp({ route: '/' })
    const main = await screen.findByRole('main')
    expect(await within(main).findByRole('heading', { name: 'Knowledge Hub' })).toBeInTheDocument()
    expect(await within(main).findByText('1234')).toBeInTheDocument()
    expect(within(main).queryByText('59')).toBeNull()
    expect(within(main).queryByText('Popular Tags')).toBeNull()
    // Three most recently updated and the starred one.
    expect(await within(main).findByText('Latest')).toBeInTheDocument()
    expect(within(main).queryByText('Fourth')).toBeNull()
    expect(within(main).getByText('Starred one')).toBeInTheDocument()
    expect(bridge.callsTo('get_knowledge_items_count')).toEqual([{ userId: testUser.sub }])

    await userEvent.click(within(main).getByText('Latest'))
    expect(currentLocation()).toBe('/items/code-snippet/r-1')
  })

  it('is titled by the kind in the address, whose "Create New" opens that kind\'s form', async () => {
    hubBridge()
    renderApp({ route: '/items/design' })
    const main = await screen.findByRole('main')
    expect(await within(main).findByRole('heading', { name: 'System Design' })).toBeInTheDocument()
    await userEvent.click(within(main).getByRole('button', { name: 'Create New' }))
    expect(currentLocation()).toBe('/items/design/create')
  })

  it('the Recent tab in list view shows every recent item as a row with its kind icon and "+N" tags', async () => {
    hubBridge()
    renderApp({ route: '/items/unknown-kind' })
    const main = await screen.findByRole('main')
    expect(await within(main).findByRole('heading', { name: 'Knowledge Hub' })).toBeInTheDocument()
    await userEvent.click(within(main).getByRole('tab', { name: 'Recent' }))
    await userEvent.click(within(main).getByRole('button', { name: 'List view' }))
    const rows = within(main).getAllByRole('listitem')
    expect(rows).toHaveLength(5)
    expect(rows[0].querySelector('[data-kind=codeSnippet]')).not.toBeNull()
    expect(rows[1]).toHaveTextContent('+2')
  })
  it.each([
    ['Recently Updated', 'Recently Updated Items', ['Latest', 'Second', 'Third', 'Fourth', 'Restart the queue']],
    ['Starred Items', 'Starred Items', ['Starred one', 'Starred runbook']],
  ])('"View all" under "%s" opens its tab, which lists all of that list\'s items and only them', async (section, heading, titles) => {
    hubBridge()
    renderApp({ route: '/' })
    const main = await screen.findByRole('main')
    const overview = (await within(main).findByRole('heading', { name: section })).closest('section')!
    await userEvent.click(within(overview as HTMLElement).getByRole('button', { name: 'View all' }))
    const panel = within(main).getByRole('tabpanel')
    expect(within(panel).getByRole('heading', { name: heading })).toBeInTheDocument()
    await userEvent.click(within(panel).getByRole('button', { name: 'List view' }))
    expect(within(panel).getAllByRole('listitem').map((row) => row.querySelector('.font-medium')?.textContent)).toEqual(titles)
  })

  it.each([
    ['/items/note', 'note', 'Note', ['Second', 'Third', 'Fourth'], ['Starred one'], 1_700_000_000],
    ['/items/runbook', 'runbook', 'Runbook', ['Restart the queue'], ['Starred runbook'], 1_600_000_000],
  ])('the kind page %s shows its own kind\'s items and figures, and no library-wide total', async (route, kind, heading, recent, starred, updated) => {
    const bridge = hubBridge()
    renderApp({ route })
    const main = await screen.findByRole('main')
    expect(await within(main).findByRole('heading', { name: heading })).toBeInTheDocument()
    const section = (name: string) => within(main).getByRole('heading', { name }).closest('section') as HTMLElement
    await within(section('Recently Updated')).findByText(recent[0])
    const titles = (name: string) => [...section(name).querySelectorAll('[role=listitem] .flex-1.font-medium')].map((e) => e.textContent)
    expect(titles('Recently Updated')).toEqual(recent)
    expect(titles('Starred Items')).toEqual(starred)
    // Every list the page asked for is of its kind; no command counts one kind.
    const hubCalls = bridge.callsTo('get_knowledge_items').filter((args) => (args.filters as { sortOrder: string }).sortOrder === 'updated')
    expect(hubCalls.length).toBeGreaterThanOrEqual(2)
    for (const args of hubCalls) expect(args.filters).toMatchObject({ knowledgeItemType: kind })
    expect(within(main).queryByText('Total Items')).toBeNull()
    expect(within(main).queryByText('1234')).toBeNull()
    expect(bridge.callsTo('get_knowledge_items_count')).toEqual([])
    const lastUpdated = within(main).getByText('Last Updated').closest('[data-slot=card]') as HTMLElement
    expect(lastUpdated).toHaveTextContent(new Date(updated * 1000).toLocaleDateString(undefined, { dateStyle: 'medium' }))
  })
})
