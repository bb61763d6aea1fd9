import * as React from 'react'
import { renderHook, waitFor, act } from '@testing-library/react'
import { MemoryRouter } from 'react-router'
import { QueryClientProvider, useQuery } from '@tanstack/react-query'
import { describe, expect, it, vi } from 'vitest'
import { AuthProvider, resetSessionRestore } from '@/lib/auth/auth-provider'
import { queryKeys } from '@/lib/query-keys'
import { installFakeBridge, signedInBridge, testUser, type FakeBridge } from '@/testing/fake-bridge'
import { createTestQueryClient } from '@/testing/render'
import type { KnowledgeItemFilters } from '@/types/knowledge-item'
import { projectService } from '@/features/projects/api'
import { knowledgeItemService, useKnowledgeItems, useToggleStar } from '.'

const USER = testUser.sub

function wrapper() {
  resetSessionRestore()
  const queryClient = createTestQueryClient()
  const Wrapper = ({ children }: { children: React.ReactNode }) => (
    <MemoryRouter>
      <QueryClientProvider client={queryClient}>
        <AuthProvider>{children}</AuthProvider>
      </QueryClientProvider>
    </MemoryRouter>
  )
  return { Wrapper, queryClient }
}

describe('command wrappers send exactly the arguments their commands take', () => {
  const filters: KnowledgeItemFilters = {
    knowledgeItemType: null,
    projectId: '',
    sortOrder: 'recent',
    filterType: 'all',
    tags: undefined,
    isFavourite: undefined,
  }
  const note = { title: 'T', content: 'body', description: '', tags: [] }

  it.each<[string, () => Promise<unknown>, string, Record<string, unknown>]>([
    ['getKnowledgeItem', () => knowledgeItemService.getKnowledgeItem(USER, 'i1'), 'get_knowledge_item', { userId: USER, id: 'i1' }],
    ['getKnowledgeItemWithFile', () => knowledgeItemService.getKnowledgeItemWithFile(USER, 'i1'), 'get_knowledge_item_with_file', { userId: USER, id: 'i1' }],
    // Absent filter members are not sent at all; a null kind is sent as null.
    ['getKnowledgeItems', () => knowledgeItemService.getKnowledgeItems(USER, 20, 40, filters), 'get_knowledge_items',
      { userId: USER, limit: 20, offset: 40, filters: { knowledgeItemType: null, projectId: '', sortOrder: 'recent', filterType: 'all' } }],
    ['createKnowledgeItem', () => knowledgeItemService.createKnowledgeItem(USER, 'note', note), 'create_knowledge_item',
      { request: { userId: USER, knowledgeItemType: 'note', ...note } }],
    ['updateKnowledgeItem', () => knowledgeItemService.updateKnowledgeItem(USER, 'i1', { title: 'New' }), 'update_knowledge_item',
      { request: { userId: USER, id: 'i1', title: 'New' } }],
    ['deleteKnowledgeItem', () => knowledgeItemService.deleteKnowledgeItem(USER, 'i1'), 'delete_knowledge_item', { userId: USER, id: 'i1' }],
    ['toggleStarOnKnowledgeItem', () => knowledgeItemService.toggleStarOnKnowledgeItem(USER, 'i1'), 'toggle_knowledge_item_as_favourite', { userId: USER, id: 'i1' }],
    ['addFile', () => knowledgeItemService.addFile('/tmp/a.png', 'a.png'), 'add_file', { request: { filePath: '/tmp/a.png', originalName: 'a.png' } }],
    ['deleteFile', () => knowledgeItemService.deleteFile('f1'), 'delete_file', { fileId: 'f1' }],
    ['getAllProjects', () => projectService.getAllProjects(USER), 'get_projects', { userId: USER }],
    ['getProject', () => projectService.getProject(USER, 'p1'), 'get_project', { userId: USER, id: 'p1' }],
    ['createProject', () => projectService.createProject(USER, { id: 'p1', name: 'P', description: '', tags: [] }), 'create_project',
      { request: { userId: USER, id: 'p1', name: 'P', description: '', tags: [] } }],
    ['updateProject', () => projectService.updateProject(USER, { id: 'p1', userId: USER, name: 'P2', createdAt: 1, updatedAt: 2 }), 'update_project',
      { userId: USER, request: { id: 'p1', userId: USER, name: 'P2', createdAt: 1, updatedAt: 2 } }],
    ['deleteProject', () => projectService.deleteProject(USER, 'p1'), 'delete_project', { userId: USER, request: { id: 'p1' } }],
  ])('%s', async (_method, call, command, args) => {
    vi.spyOn(console, 'log').mockImplementation(() => undefined)
    const bridge = installFakeBridge().answer(command, command === 'add_file' ? 'new-file-id' : null)
    const answer = await call()
    expect(bridge.calls).toEqual([{ name: command, args }])
    if (command === 'add_file') expect(answer).toBe('new-file-id')
  })

  it.each<[string, () => Promise<unknown>, string, string]>([
    ['getKnowledgeItems', () => knowledgeItemService.getKnowledgeItems(USER, 20, 0, filters), 'get_knowledge_items', 'Failed to fetch knowledge items.'],
    ['deleteKnowledgeItem', () => knowledgeItemService.deleteKnowledgeItem(USER, 'x'), 'delete_knowledge_item', 'Failed to delete knowledge item.'],
    ['updateKnowledgeItem', () => knowledgeItemService.updateKnowledgeItem(USER, 'x', {}), 'update_knowledge_item', 'Failed to update knowledge item'],
    ['getAllProjects', () => projectService.getAllProjects(USER), 'get_projects', 'Failed to fetch all projects.'],
    ['deleteProject', () => projectService.deleteProject(USER, 'x'), 'delete_project', 'Failed to delete project.'],
  ])('%s logs its fixed message and passes the plain text on', async (_m, call, command, message) => {
    installFakeBridge().reject(command, 'Database is locked')
    const error = vi.spyOn(console, 'error').mockImplementation(() => undefined)
    await expect(call()).rejects.toBe('Database is locked')
    expect(error.mock.calls).toEqual([[message]])
  })

  it.each([
    ['githubRepo', { title: 'repo' }, 'Unknown content type: githubRepo'],
    ['toString', { title: 'x' }, 'Unknown content type: toString'],
    ['constructor', { title: 'x' }, 'Unknown content type: constructor'],
    ['note', { title: '', content: 'x' }, 'Invalid form data: '],
  ])('refuses a %s create before anything is sent', async (kind, form, text) => {
    const bridge = installFakeBridge()
    const error = vi.spyOn(console, 'error').mockImplementation(() => undefined)
    await expect(knowledgeItemService.createKnowledgeItem(USER, kind, form)).rejects.toThrow(text)
    expect(bridge.calls).toEqual([])
    expect(error).toHaveBeenCalledWith('Error in creating knowledge item')
  })
})

describe('useKnowledgeItems paging', () => {
  const filters: KnowledgeItemFilters = { knowledgeItemType: 'note', projectId: '', sortOrder: 'recent', filterType: 'all' }
  const items = (n: number, from = 0) => Array.from({ length: n }, (_, i) => ({ id: `item-${from + i}` }))

  function pagedBridge(pages: number[]): FakeBridge {
    return signedInBridge().on('get_knowledge_items', ({ offset }) => {
      const index = (offset as number) / 20
      return items(pages[index] ?? 0, offset as number)
    })
  }

  it('asks at 0, 20, 40 for pages of 20, 7 and 0, and ends at the empty page', async () => {
    const bridge = pagedBridge([20, 7])
    const { Wrapper } = wrapper()
    const { result } = renderHook(() => useKnowledgeItems(20, 1, filters), { wrapper: Wrapper })

    await waitFor(() => expect(result.current.data?.pages).toHaveLength(1))
    expect(result.current.hasNextPage).toBe(true)
    await act(() => result.current.fetchNextPage())
    await waitFor(() => expect(result.current.data?.pages).toHaveLength(2))
    expect(result.current.data?.pages[1]).toHaveLength(7)
    // A short page still lets the next one be asked for.
    expect(result.current.hasNextPage).toBe(true)
    await act(() => result.current.fetchNextPage())
    await waitFor(() => expect(result.current.data?.pages).toHaveLength(3))
    expect(result.current.data?.pages[2]).toHaveLength(0)
    expect(result.current.hasNextPage).toBe(false)

    const calls = bridge.callsTo('get_knowledge_items')
    expect(calls.map((c) => c.offset)).toEqual([0, 20, 40])
    expect(calls[0]).toEqual({ userId: USER, limit: 20, offset: 0, filters })
  })

  it('ends at once when the first page is empty', async () => {
    const bridge = pagedBridge([0])
    const { Wrapper } = wrapper()
    const { result } = renderHook(() => useKnowledgeItems(20, 1, filters), { wrapper: Wrapper })
    await waitFor(() => expect(result.current.isSuccess).toBe(true))
    expect(result.current.hasNextPage).toBe(false)
    expect(bridge.callsTo('get_knowledge_items')).toHaveLength(1)
  })
})

describe('invalidation', () => {
  it('a successful star toggle refreshes both the list and the open item', async () => {
    const bridge = signedInBridge()
      .answer('get_knowledge_items', [])
      .answer('get_knowledge_item_with_file', null)
      .answer('toggle_knowledge_item_as_favourite', null)
    const { Wrapper, queryClient } = wrapper()
    const filters: KnowledgeItemFilters = { knowledgeItemType: null, projectId: '', sortOrder: 'recent', filterType: 'all' }
    const { result } = renderHook(
      () => ({
        list: useKnowledgeItems(20, 1, filters),
        detail: useQuery({
          queryKey: queryKeys.knowledgeItems.detail('i1'),
          queryFn: () => knowledgeItemService.getKnowledgeItemWithFile(USER, 'i1'),
        }),
        star: useToggleStar(),
      }),
      { wrapper: Wrapper },
    )
    await waitFor(() => expect(result.current.list.isSuccess && result.current.detail.isSuccess).toBe(true))
    expect(queryClient.getQueryCache().findAll({ queryKey: ['knowledgeItems'] })).toHaveLength(2)

    await act(() => result.current.star.mutateAsync('i1'))

    await waitFor(() => {
      expect(bridge.callsTo('get_knowledge_items')).toHaveLength(2)
      expect(bridge.callsTo('get_knowledge_item_with_file')).toHaveLength(2)
    })
    expect(bridge.callsTo('toggle_knowledge_item_as_favourite')).toEqual([{ userId: USER, id: 'i1' }])
  })
})
