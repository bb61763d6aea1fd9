import { beforeAll, describe, expect, it, vi } from 'vitest'
import { act, screen, waitFor } from '@testing-library/react'
import userEvent from '@testing-library/user-event'
import { EditorView } from '@codemirror/view'
import { toast as toaster } from 'sonner'
import { signedInBridge, testUser } from '@/testing/fake-bridge'
import { currentLocation, renderApp } from '@/testing/render'
import { useProjectStore } from '@/stores/project-store'

// The lazily loaded screens are transformed on first import, which takes
// seconds on a busy machine: load them before the first test waits.
beforeAll(async () => {
  await import('@/app/routes/item-pages')
  await import('@/components/code-editor/code-editor-impl')
}, 60000)

const ID = '0190c9a4-1b2c-7d3e-8f40-123456789abc'

async function typeInto(label: string, text: string) {
  const field = await screen.findByLabelText(label)
  // One input event per value rather than per key: typing 200 characters
  // key by key takes seconds on a busy machine.
  await userEvent.clear(field)
  if (text) {
    field.focus()
    await userEvent.paste(text)
  }
}

async function typeCode(text: string) {
  await waitFor(() => expect(document.querySelector('[data-slot=snippet-editor] .cm-content')).not.toBeNull())
  const view = EditorView.findFromDOM(document.querySelector('[data-slot=snippet-editor] .cm-editor') as HTMLElement)!
  view.dispatch({ changes: { from: 0, to: view.state.doc.length, insert: text } })
}

describe('create pages', () => {
  it.each([
    [
      'note',
      async () => {
        await typeInto('Title *', 'Groceries')
        await typeInto('Content *', 'milk')
      },
      'Save Note',
      { userId: testUser.sub, knowledgeItemType: 'note', title: 'Groceries', description: '', tags: [], content: 'milk' },
      'Note created successfully!',
    ],
    [
      'link',
      async () => {
        await typeInto('Title *', 'Docs')
        await typeInto('URL *', 'https://example.com/docs')
      },
      'Save Link',
      { userId: testUser.sub, knowledgeItemType: 'link', title: 'Docs', description: '', tags: [], url: 'https://example.com/docs' },
      'Link created successfully!',
    ],
    [
      'documentation',
      async () => {
        await typeInto('Title *', 'Guide')
        await typeInto('Content *', '# Hello')
      },
      'Save Documentation',
      {
        userId: testUser.sub,
        knowledgeItemType: 'documentation',
        title: 'Guide',
        description: '',
        tags: [],
        format: 'markdown',
        content: '# Hello',
        sourceUrl: '',
      },
      'Documentation created successfully!',
    ],
    [
      'code-snippet',
      async () => {
        await typeInto('Title *', 'Hello')
        await typeCode('print(1)')
      },
      'Save Snippet',
      { userId: testUser.sub, knowledgeItemType: 'codeSnippet', title: 'Hello', description: '', tags: [], language: 'javascript', content: 'print(1)' },
      null,
    ],
  ])('%s: sends its keys and returns to the list', async (slug, fill, submit, request, toast) => {
    const bridge = signedInBridge().answer('create_knowledge_item', { id: ID })
    const success = vi.spyOn(toaster, 'success')
    renderApp({ route: `/items/${slug}/create` })
    const button = await screen.findByRole('button', { name: submit })
    expect(button).toBeDisabled()
    await fill()
    await waitFor(() => expect(button).toBeEnabled())
    await userEvent.click(button)
    await waitFor(() => expect(currentLocation()).toBe(`/items/${slug}`))
    expect(bridge.callsTo('create_knowledge_item')).toEqual([{ request }])
    if (toast) expect(success).toHaveBeenCalledWith(toast)
    else expect(success).not.toHaveBeenCalled()
  })

  const alpha = { id: '0190c9a4-0000-7000-8000-000000000001', userId: testUser.sub, name: 'Alpha', description: '', tags: [] }
  const beta = { id: '0190c9a4-0000-7000-8000-000000000002', userId: testUser.sub, name: 'Beta', description: '', tags: [] }
  it.each([
    ['the project active throughout', alpha, alpha, alpha.id],
    ['the project switched to while the form held edits', alpha, beta, beta.id],
    ['no project once the one it started under is gone', alpha, null, undefined],
    ['the project chosen after typing began under none', null, beta, beta.id],
  ])('files a new item under %s', async (_case, atStart, atSubmit, expected) => {
    try {
      const bridge = signedInBridge().answer('create_knowledge_item', { id: ID })
      renderApp({ route: '/items/note/create' })
      const button = await screen.findByRole('button', { name: 'Save Note' })
      // Chosen once signed in: the sign-in itself starts the account afresh.
      act(() => useProjectStore.setState({ activeProject: atStart }))
      await typeInto('Title *', 'Groceries')
      await typeInto('Content *', 'milk')
      act(() => useProjectStore.setState({ activeProject: atSubmit }))
      // The switch keeps what was typed.
      expect(screen.getByLabelText('Content *')).toHaveValue('milk')
      await waitFor(() => expect(button).toBeEnabled())
      await userEvent.click(button)
      await waitFor(() => expect(bridge.callsTo('create_knowledge_item')).toHaveLength(1))
      const { request } = bridge.callsTo('create_knowledge_item')[0] as { request: Record<string, unknown> }
      expect(request.projectId).toBe(expected)
      expect('projectId' in request).toBe(expected !== undefined)
    } finally {
      useProjectStore.setState({ activeProject: null })
    }
  })

  it('checks the title while the user types', async () => {
    signedInBridge()
    renderApp({ route: '/items/note/create' })
    await typeInto('Title *', 'a'.repeat(201))
    expect(await screen.findByText('Title must be less than 200 characters')).toBeInTheDocument()
    await typeInto('Title *', '')
    expect(await screen.findByText('Title is required')).toBeInTheDocument()
    await typeInto('Title *', 'a'.repeat(200))
    await waitFor(() => expect(screen.queryByText(/Title/, { selector: '[data-slot=form-message]' })).toBeNull())
  })

  it('a URL without a scheme is refused', async () => {
    signedInBridge()
    renderApp({ route: '/items/link/create' })
    await typeInto('URL *', 'example')
    expect(await screen.findByText('Must be a valid URL')).toBeInTheDocument()
  })

  it('a failed create keeps the values and says why', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => undefined)
    signedInBridge().reject('create_knowledge_item', 'Failed to create KnowledgeItem.')
    renderApp({ route: '/items/note/create' })
    await typeInto('Title *', 'Kept')
    await typeInto('Content *', 'text')
    await userEvent.click(screen.getByRole('button', { name: 'Save Note' }))
    expect(await screen.findByText('Failed to create note')).toBeInTheDocument()
    expect(screen.getByText('Failed to create KnowledgeItem.')).toBeInTheDocument()
    expect(screen.getByLabelText('Title *')).toHaveValue('Kept')
    expect(currentLocation()).toBe('/items/note/create')
  })

  it.each(['runbook', 'github-repo', 'widgets'])('the create route of %s shows "Unexpected Error"', async (slug) => {
    signedInBridge()
    renderApp({ route: `/items/${slug}/create` })
    expect(await screen.findByText('Unexpected Error')).toBeInTheDocument()
  })
})

describe('edit pages', () => {
  const stored = {
    id: ID, userId: testUser.sub, projectId: null, projectName: null, knowledgeItemType: 'note', title: 'Groceries',
    description: null, tags: ['home'], createdAt: 1, updatedAt: 1, isFavourite: false, content: 'milk', language: null,
    url: null, format: null, sourceUrl: null, version: null, specification: null,
  }

  it('holds the stored values, enables Update only after a change, and sends the update', async () => {
    const bridge = signedInBridge().answer('get_knowledge_item_with_file', { knowledgeItem: stored, file: null }).answer('update_knowledge_item', null)
    renderApp({ route: `/items/note/${ID}/edit` })
    expect(await screen.findByLabelText('Title *')).toHaveValue('Groceries')
    const update = screen.getByRole('button', { name: 'Update Note' })
    await new Promise((r) => setTimeout(r, 50))
    expect(update).toBeDisabled()
    await typeInto('Content *', 'milk and eggs')
    await waitFor(() => expect(update).toBeEnabled())
    await userEvent.click(update)
    await waitFor(() => expect(currentLocation()).toBe('/items/note'))
    expect(bridge.callsTo('update_knowledge_item')).toEqual([
      { request: { userId: testUser.sub, id: ID, title: 'Groceries', description: '', tags: ['home'], content: 'milk and eggs' } },
    ])
    expect(await screen.findByText('Note updated successfully!')).toBeInTheDocument()
  })

  it('an id that answers nothing says "not found", not an error', async () => {
    signedInBridge().answer('get_knowledge_item_with_file', null)
    renderApp({ route: `/items/note/${ID}/edit` })
    expect(await screen.findByText('Not Found')).toBeInTheDocument()
  })

  it('a failed read shows the kind\'s load failure', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => undefined)
    signedInBridge().reject('get_knowledge_item_with_file', 'Failed to find KnowledgeItem.')
    renderApp({ route: `/items/code-snippet/${ID}/edit` })
    expect(await screen.findByText('Failed to load code snippet')).toBeInTheDocument()
  })

  it('the edit route of a runbook shows "Error Loading Knowledge Item"', async () => {
    signedInBridge()
    renderApp({ route: `/items/runbook/${ID}/edit` })
    expect(await screen.findByText('Error Loading Knowledge Item')).toBeInTheDocument()
  })
})
