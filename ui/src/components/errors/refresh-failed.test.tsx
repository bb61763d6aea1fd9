import { beforeAll, describe, expect, it, vi } from 'vitest'
import { act, screen, waitFor } from '@testing-library/react'
import userEvent from '@testing-library/user-event'
import type { QueryClient } from '@tanstack/react-query'
import { signedInBridge, testUser } from '@/testing/fake-bridge'
import { renderApp } from '@/testing/render'
import type { KnowledgeItem } from '@/types/knowledge-item'

// The lazily loaded screens are transformed on first import, which takes
// seconds on a busy machine: load them before the first test waits.
beforeAll(async () => {
  await import('@/app/routes/item-view-page')
  await import('@/app/routes/item-pages')
  await import('@/features/openapi/components/openapi-pages')
  await import('@/features/designs/components/design-pages')
}, 60000)

const FILE_ID = '0190c9a4-2222-7d3e-8f40-123456789abc'

const ID = '0190c9a4-1b2c-7d3e-8f40-123456789abc'
const REASON = 'Failed to find KnowledgeItem.'

const stored: KnowledgeItem = {
  id: ID, userId: testUser.sub, projectId: null, projectName: null, knowledgeItemType: 'note', title: 'Kept note',
  description: null, tags: [], createdAt: 1, updatedAt: 1_700_000_000, isFavourite: false, content: 'first line', language: null,
  url: null, format: null, sourceUrl: null, version: null, specification: null,
}

const storedAs: Record<string, { knowledgeItem: KnowledgeItem; file: unknown }> = {
  note: { knowledgeItem: stored, file: null },
  openapi: {
    knowledgeItem: { ...stored, knowledgeItemType: 'openapi', title: 'Pets API', content: 'openapi: 3.0.3\ninfo:\n  title: Pets\n  version: "1"\npaths: {}\n', format: 'yaml', version: '3.0.3' },
    file: null,
  },
  design: {
    knowledgeItem: { ...stored, knowledgeItemType: 'design', title: 'Board', content: null },
    file: { id: FILE_ID, fileName: 'board.png', filePath: '/data/files/images/board.png', mimeType: 'image/png' },
  },
}

/** Every read of items answers until `fail` is set, then rejects as the native side does. */
function libraryBridge(kind = 'note') {
  let failing = false
  const read = <T,>(answer: () => T) => () => (failing ? Promise.reject(REASON) : answer())
  const bridge = signedInBridge()
    .answer('get_projects', [])
    .on('get_knowledge_item_with_file', read(() => storedAs[kind]))
    .on('get_knowledge_items', read(() => [stored]))
    .on('get_knowledge_items_count', read(() => 1))
    .answer('toggle_knowledge_item_as_favourite', null)
  return { bridge, fail: () => (failing = true) }
}

// What each screen shows once loaded, how the user gets it to read again,
// and what it must still show after that read failed.
const screens: Array<{
  name: string
  kind?: string
  route: string
  loaded: () => Promise<unknown>
  refresh: (queryClient: QueryClient) => Promise<unknown>
  kept: () => void
  subject: string
}> = [
  {
    name: 'an item view, after a star',
    route: `/items/note/${ID}`,
    loaded: () => screen.findByRole('heading', { name: 'Kept note' }),
    refresh: () => userEvent.click(screen.getByRole('button', { name: 'Star' })),
    kept: () => {
      expect(screen.getByRole('heading', { name: 'Kept note' })).toBeInTheDocument()
      expect(document.querySelector('[data-slot=note-body]')).toHaveTextContent('first line')
      expect(screen.queryByText('Error Loading Knowledge Item')).toBeNull()
    },
    subject: 'this item',
  },
  {
    name: 'an edit form holding typed changes',
    route: `/items/note/${ID}/edit`,
    loaded: async () => {
      const content = await screen.findByLabelText('Content *')
      await userEvent.type(content, ' and more')
    },
    refresh: (queryClient) => act(() => queryClient.invalidateQueries({ queryKey: ['knowledgeItems'] })),
    kept: () => {
      expect(screen.getByLabelText('Content *')).toHaveValue('first line and more')
      expect(screen.getByRole('button', { name: 'Update Note' })).toBeEnabled()
      expect(screen.queryByText('Failed to load note')).toBeNull()
    },
    subject: 'this note',
  },
  {
    name: 'the OpenAPI edit form holding typed changes',
    kind: 'openapi',
    route: `/items/openapi/${ID}/edit`,
    loaded: async () => userEvent.type(await screen.findByLabelText('Title *'), ' v2'),
    refresh: (queryClient) => act(() => queryClient.invalidateQueries({ queryKey: ['knowledgeItems'] })),
    kept: () => {
      expect(screen.getByLabelText('Title *')).toHaveValue('Pets API v2')
      expect(screen.queryByText('Failed to load OpenAPI specification')).toBeNull()
    },
    subject: 'this specification',
  },
  {
    name: 'the design edit form holding typed changes',
    kind: 'design',
    route: `/items/design/${ID}/edit`,
    loaded: async () => userEvent.type(await screen.findByLabelText(/^Title/), ' v2'),
    refresh: (queryClient) => act(() => queryClient.invalidateQueries({ queryKey: ['knowledgeItems'] })),
    kept: () => {
      expect(screen.getByLabelText(/^Title/)).toHaveValue('Board v2')
      expect(screen.queryByText('Failed to load design')).toBeNull()
    },
    subject: 'this design',
  },
  {
    name: 'the sidebar list',
    route: '/settings',
    loaded: () => screen.findByRole('button', { name: 'Kept note' }),
    refresh: (queryClient) => act(() => queryClient.invalidateQueries({ queryKey: ['knowledgeItems'] })),
    kept: () => {
      expect(screen.getByRole('button', { name: 'Kept note' })).toBeInTheDocument()
      expect(screen.queryByText('Failed to load knowledge items')).toBeNull()
    },
    subject: 'the list',
  },
  {
    name: 'the hub\'s lists',
    route: '/',
    loaded: () => screen.findAllByText('Kept note', { selector: 'main *' }),
    refresh: (queryClient) => act(() => queryClient.invalidateQueries({ queryKey: ['knowledgeItems'] })),
    kept: () => {
      expect(screen.getAllByText('Kept note', { selector: 'main *' }).length).toBeGreaterThan(0)
      expect(screen.queryByText('Failed to load knowledge items')).toBeNull()
    },
    subject: 'this list',
  },
]

describe('a failed read of what is already shown', () => {
  it.each(screens)('$name keeps what it shows and says what failed', async ({ kind, route, loaded, refresh, kept, subject }) => {
    vi.spyOn(console, 'error').mockImplementation(() => undefined)
    const { bridge, fail } = libraryBridge(kind)
    const { queryClient } = renderApp({ route })
    await loaded()
    const readsBefore = bridge.calls.length
    fail()
    await refresh(queryClient)
    await waitFor(() => expect(screen.getAllByText(`Could not refresh ${subject}: ${REASON}. Showing it as last loaded.`).length).toBeGreaterThan(0))
    expect(bridge.calls.length).toBeGreaterThan(readsBefore)
    kept()
  })
})
