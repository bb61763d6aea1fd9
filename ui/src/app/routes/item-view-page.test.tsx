import { beforeAll, describe, expect, it, vi } from 'vitest'
import { act, fireEvent, screen, waitFor, within } from '@testing-library/react'
import userEvent from '@testing-library/user-event'
import { signedInBridge, testUser, type FakeBridge } from '@/testing/fake-bridge'
import { currentLocation, renderApp } from '@/testing/render'
import type { KnowledgeItem } from '@/types/knowledge-item'

// The lazily loaded screens are transformed on first import, which takes
// seconds on a busy machine: load them before the first test waits.
beforeAll(async () => {
  await import('./item-view-page')
  await import('@/components/markdown/markdown-renderer-impl')
  await import('@/components/code-editor/code-editor-impl')
}, 60000)

const ID = '0190c9a4-1b2c-7d3e-8f40-123456789abc'

function item(fields: Partial<KnowledgeItem>): KnowledgeItem {
  return {
    id: ID,
    userId: testUser.sub,
    projectId: null,
    projectName: null,
    knowledgeItemType: 'note',
    title: 'An item',
    description: null,
    tags: [],
    createdAt: 1,
    updatedAt: 1,
    isFavourite: false,
    content: null,
    language: null,
    url: null,
    format: null,
    sourceUrl: null,
    version: null,
    specification: null,
    ...fields,
  }
}

function showItem(fields: Partial<KnowledgeItem>, slug = 'note'): FakeBridge {
  const bridge = signedInBridge()
  let stored = item(fields)
  bridge.on('get_knowledge_item_with_file', () => ({ knowledgeItem: stored, file: null }))
  bridge.on('toggle_knowledge_item_as_favourite', () => {
    stored = { ...stored, isFavourite: !stored.isFavourite }
    return null
  })
  renderApp({ route: `/items/${slug}/${ID}` })
  return bridge
}

describe('item view page', () => {
  it('shows a note as typed, with its tags and the "plaintext" badge', async () => {
    showItem({ title: 'Groceries', tags: ['home', 'weekly'], content: 'milk\n  eggs' })
    expect(await screen.findByRole('heading', { name: 'Groceries' })).toBeInTheDocument()
    expect(screen.getByText('plaintext')).toBeInTheDocument()
    expect(screen.getByText('home')).toBeInTheDocument()
    const body = document.querySelector('[data-slot=note-body]') as HTMLElement
    expect(body.textContent).toBe('milk\n  eggs')
  })

  it('cuts a long description and shows it whole on request', async () => {
    showItem({ description: 'd'.repeat(121) })
    expect(await screen.findByText(`${'d'.repeat(120)}...`)).toBeInTheDocument()
    await userEvent.click(screen.getByRole('button', { name: 'Show more' }))
    expect(screen.getByText('d'.repeat(121))).toBeInTheDocument()
    expect(screen.getByRole('button', { name: 'Show less' })).toBeInTheDocument()
  })

  it('shows HTML documentation as highlighted source, never rendered', async () => {
    showItem({ knowledgeItemType: 'documentation', format: 'html', content: '<b onclick="x()">bold</b>' }, 'documentation')
    await screen.findByText('html')
    const body = document.querySelector('[data-slot=documentation-body]') as HTMLElement
    await waitFor(() => expect(body.querySelector('pre[data-language=markup]')).not.toBeNull())
    expect(body.querySelector('b')).toBeNull()
    expect(body.textContent).toContain('<b onclick="x()">bold</b>')
  })

  it('stars an item, with the star disabled while the toggle runs', async () => {
    const bridge = showItem({})
    let release = () => {}
    bridge.on('toggle_knowledge_item_as_favourite', () => new Promise<null>((resolve) => (release = () => resolve(null))))
    await userEvent.click(await screen.findByRole('button', { name: 'Star' }))
    await waitFor(() => expect(screen.getByRole('button', { name: 'Star' })).toBeDisabled())
    fireEvent.click(screen.getByRole('button', { name: 'Star' }))
    await act(async () => release())
    expect(bridge.callsTo('toggle_knowledge_item_as_favourite')).toEqual([{ userId: testUser.sub, id: ID }])
  })

  it('shows a failed star toggle', async () => {
    const bridge = showItem({})
    vi.spyOn(console, 'error').mockImplementation(() => undefined)
    bridge.reject('toggle_knowledge_item_as_favourite', 'Failed to toggle favourite.')
    await userEvent.click(await screen.findByRole('button', { name: 'Star' }))
    expect(await screen.findByText('Failed to update the star: Failed to toggle favourite.')).toBeInTheDocument()
  })

  it('asks before deleting from the menu, then deletes and leaves the view without showing the item as an error', async () => {
    const bridge = showItem({ title: 'Old note' })
    // As the native side: once deleted, the item reads as nothing.
    let deleted = false
    const shown = item({ title: 'Old note' })
    bridge.on('get_knowledge_item_with_file', () => (deleted ? null : { knowledgeItem: shown, file: null }))
    bridge.on('delete_knowledge_item', () => {
      deleted = true
      return null
    })
    await screen.findByRole('heading', { name: 'Old note' })
    bridge.answer('get_knowledge_items', []).answer('get_projects', [])
    const reads = bridge.callsTo('get_knowledge_item_with_file').length
    const listReads = bridge.callsTo('get_knowledge_items').length
    const seen: string[] = []
    const watch = new MutationObserver(() => {
      if (document.body.textContent?.includes('Error Loading Knowledge Item')) seen.push(currentLocation())
    })
    watch.observe(document.body, { subtree: true, childList: true, characterData: true })
    await userEvent.click(screen.getByRole('button', { name: 'More options' }))
    await userEvent.click(await screen.findByRole('menuitem', { name: /Delete/ }))
    const dialog = await screen.findByRole('alertdialog')
    expect(within(dialog).getByText('Delete "Old note"')).toBeInTheDocument()
    expect(bridge.callsTo('delete_knowledge_item')).toEqual([])
    await userEvent.click(within(dialog).getByRole('button', { name: 'Delete' }))
    await waitFor(() => expect(currentLocation()).toBe('/items/note'))
    expect(bridge.callsTo('delete_knowledge_item')).toEqual([{ userId: testUser.sub, id: ID }])
    // The lists' reload after the delete has run by now.
    await waitFor(() => expect(bridge.callsTo('get_knowledge_items').length).toBeGreaterThan(listReads))
    await new Promise((resolve) => setTimeout(resolve, 100))
    watch.disconnect()
    expect(seen).toEqual([])
    expect(bridge.callsTo('get_knowledge_item_with_file')).toHaveLength(reads)
  })

  it('opens a link only through the URL opener and shows a refusal', async () => {
    const bridge = showItem({ knowledgeItemType: 'link', url: 'javascript:alert(1)', title: '' }, 'link')
    vi.spyOn(console, 'error').mockImplementation(() => undefined)
    bridge.reject('plugin:opener|open_url', 'URL not allowed: javascript:alert(1)')
    expect(await screen.findByText('External Link')).toBeInTheDocument()
    expect(document.querySelector('a[href^="javascript"]')).toBeNull()
    await userEvent.click(screen.getByRole('button', { name: 'Open Link' }))
    expect(await screen.findByText('Could not open the link: URL not allowed: javascript:alert(1)')).toBeInTheDocument()
    expect(bridge.callsTo('plugin:opener|open_url')).toEqual([{ url: 'javascript:alert(1)' }])
  })

  it('a runbook with unreadable content shows an error instead of a spinner', async () => {
    showItem({ knowledgeItemType: 'runbook', content: '{"steps": [' }, 'runbook')
    vi.spyOn(console, 'error').mockImplementation(() => undefined)
    expect(await screen.findByText('Error parsing runbook content')).toBeInTheDocument()
  })

  it('a runbook without steps executes at 0 %', async () => {
    showItem({ knowledgeItemType: 'runbook', content: JSON.stringify({ content: 'Nothing to do', steps: [] }) }, 'runbook')
    await userEvent.click(await screen.findByRole('button', { name: 'Start Execution' }))
    expect(await screen.findByText('0% complete')).toBeInTheDocument()
    expect(screen.queryByText(/NaN/)).toBeNull()
  })

  it.each([
    ['Overview', { content: 'Restart the queue\nCheck the logs' }, ['Restart the queue', 'Check the logs']],
    ['Prerequisites', { prerequisites: ['Shell access', 'The admin key'] }, ['Shell access', 'The admin key']],
    ['Prerequisites', {}, ['No prerequisites defined for this runbook']],
    ['Variables', { variables: [{ name: 'HOST', description: 'The server', defaultValue: 'localhost', required: true }] }, ['HOST', 'The server', 'localhost', 'Required']],
    ['Variables', {}, ['No variables defined for this runbook']],
  ])('a runbook\'s %s tab shows its own card and contents (%j)', async (tab, fields, texts) => {
    showItem({ knowledgeItemType: 'runbook', content: JSON.stringify({ content: 'Summary', steps: [], ...fields }) }, 'runbook')
    await userEvent.click(await screen.findByRole('tab', { name: tab }))
    const panel = screen.getByRole('tabpanel')
    expect(within(panel).getByText(tab, { selector: '[data-slot=card-title]' })).toBeInTheDocument()
    for (const text of texts) expect(within(panel).getByText(text)).toBeInTheDocument()
  })

  it.each([
    ['an item that does not exist', null, 'Error Loading Knowledge Item'],
    ['an unknown kind', { knowledgeItem: item({ knowledgeItemType: 'widget' as never }), file: null }, 'Invalid Item Type'],
  ])('%s shows "%s"', async (_, answer, heading) => {
    signedInBridge().answer('get_knowledge_item_with_file', answer)
    renderApp({ route: `/items/note/${ID}` })
    expect(await screen.findByText(heading)).toBeInTheDocument()
  })
})
