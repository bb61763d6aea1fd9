import * as React from 'react'
import { screen, waitFor } from '@testing-library/react'
import userEvent from '@testing-library/user-event'
import { describe, expect, it, vi } from 'vitest'
import { useCreateKnowledgeItem } from '@/features/knowledge-items/api'
import { useKnowledgeUiStore } from '@/stores/knowledge-ui-store'
import { useModalStore } from '@/stores/modal-store'
import { useProjectStore } from '@/stores/project-store'
import { signedInBridge, signedOutBridge, testUser } from '@/testing/fake-bridge'
import { renderApp } from '@/testing/render'
import type { KnowledgeItem } from '@/types/knowledge-item'
import { useSession } from './use-session'

const project = { id: 'p-1', userId: testUser.sub, name: 'Alpha', description: '', tags: [], createdAt: 1, updatedAt: 1 }
const item = { id: 'i-1', title: 'Secret title', knowledgeItemType: 'note' } as KnowledgeItem

function signOutBridge() {
  return signedInBridge()
    .answer('logout', null)
    .answer('plugin:credentials|delete', null)
    .answer('plugin:store|load', 1)
    .answer('plugin:store|has', false)
}

describe('signing out ends everything of the account', () => {
  it('clears the query cache and resets the project, interface and modal stores', async () => {
    signOutBridge().answer('get_projects', [project]).answer('get_knowledge_items', [])
    const { queryClient } = renderApp({ route: '/' })
    await userEvent.click(await screen.findByRole('button', { name: `User menu for ${testUser.name}` }))

    queryClient.setQueryData(['knowledgeItems', 'paginated', 20, 1, {}], { pages: [[item]], pageParams: [0] })
    useProjectStore.getState().setActiveProject(project)
    useKnowledgeUiStore.getState().setSelectedKnowledgeItem(item)
    useKnowledgeUiStore.getState().setActiveknowledgeItemType('note')
    useModalStore.getState().open({ name: 'Settings', id: 's' })

    await userEvent.click(await screen.findByRole('menuitem', { name: 'Log Out' }))
    expect(await screen.findByText('Welcome Back')).toBeInTheDocument()

    expect(queryClient.getQueryCache().getAll()).toEqual([])
    expect(useProjectStore.getState().activeProject).toBeNull()
    expect(useKnowledgeUiStore.getState().selectedKnowledgeItem).toBeNull()
    expect(useKnowledgeUiStore.getState().activeKnowledgeItemType).toBeNull()
    expect(useModalStore.getState().modals).toEqual([])
  })

  it('a signed-out session stays signed out after the error card\'s "Try Again"', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => undefined)
    const bridge = signOutBridge()
    let explode = false
    function Probe() {
      const { user, isLoading, logout } = useSession()
      const [, rerender] = React.useState(0)
      if (explode) throw new Error('render exploded')
      if (isLoading) return <p>loading</p>
      return (
        <div>
          <p>{user ? `signed in as ${user.name}` : 'signed out'}</p>
          <button onClick={() => void logout()}>sign out</button>
          <button onClick={() => rerender((n) => n + 1)}>render</button>
        </div>
      )
    }
    renderApp({ route: '/', children: <Probe /> })
    await screen.findByText(`signed in as ${testUser.name}`)
    await waitFor(() => expect(bridge.callsTo('plugin:credentials|set')).toHaveLength(1))

    await userEvent.click(screen.getByRole('button', { name: 'sign out' }))
    await screen.findByText('signed out')

    explode = true
    await userEvent.click(screen.getByRole('button', { name: 'render' }))
    await screen.findByText('Something went wrong')
    explode = false
    await userEvent.click(screen.getByRole('button', { name: 'Try Again' }))

    expect(await screen.findByText('signed out')).toBeInTheDocument()
    // Let any late restore or token write show itself.
    await new Promise((resolve) => setTimeout(resolve, 50))
    expect(screen.getByText('signed out')).toBeInTheDocument()
    expect(bridge.callsTo('refresh_access_token')).toHaveLength(1)
    expect(bridge.callsTo('plugin:credentials|set')).toHaveLength(1)
  })

  it('sends no command with an empty user id', async () => {
    const bridge = signedOutBridge().answer('create_knowledge_item', null)
    let create: ReturnType<typeof useCreateKnowledgeItem> | null = null
    function Probe() {
      create = useCreateKnowledgeItem()
      const { isLoading } = useSession()
      return <p>{isLoading ? 'loading' : 'ready'}</p>
    }
    vi.spyOn(console, 'error').mockImplementation(() => undefined)
    renderApp({ route: '/', children: <Probe /> })
    await screen.findByText('ready')
    await expect(
      create!.mutateAsync({ knowledgeItemType: 'note', formData: { title: 'x', content: 'y' } }),
    ).rejects.toThrow('User not authenticated')
    expect(bridge.callsTo('create_knowledge_item')).toEqual([])
  })
})
