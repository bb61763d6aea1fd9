import { act, fireEvent, render, screen, within } from '@testing-library/react'
import userEvent from '@testing-library/user-event'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { setBridge } from '@/lib/bridge'
import { useKnowledgeUiStore } from '@/stores/knowledge-ui-store'
import { installFakeBridge } from '@/testing/fake-bridge'
import { ActivityPanel } from './components/activity-panel'
import { AssistantPanel } from './components/assistant-panel'
import { ContextSidebar } from './components/context-sidebar'
import { HistoryPanel } from './components/history-panel'
import { sampleFollowUpReply } from './sample-data'

afterEach(() => {
  vi.useRealTimers()
  setBridge(null)
})

const messageTexts = () => screen.getAllByTestId('chat-messages')[0].querySelectorAll('[data-role]')
const lastMessage = () => {
  const all = messageTexts()
  return all[all.length - 1]
}

describe('assistant panel', () => {
  beforeEach(() => vi.useFakeTimers())

  it('starts with the sample chat, adds the follow-up once, and answers a trimmed message after 1500 ms', async () => {
    render(<AssistantPanel />)
    expect(messageTexts()).toHaveLength(4)
    expect(screen.getByTestId('typing-indicator')).toBeInTheDocument()
    await act(() => vi.advanceTimersByTimeAsync(2000))
    expect(messageTexts()).toHaveLength(5)
    expect(screen.queryByTestId('typing-indicator')).toBeNull()

    const box = screen.getByPlaceholderText('Ask a question...')
    fireEvent.change(box, { target: { value: '   ' } })
    fireEvent.keyDown(box, { key: 'Enter' })
    expect(messageTexts()).toHaveLength(5)

    fireEvent.change(box, { target: { value: '  where is my note?  ' } })
    fireEvent.keyDown(box, { key: 'Enter' })
    expect(lastMessage()).toHaveAttribute('data-role', 'user')
    expect(lastMessage()).toHaveTextContent('where is my note?')
    expect(box).toHaveValue('')
    expect(screen.getByLabelText('Send message')).toBeDisabled()
    await act(() => vi.advanceTimersByTimeAsync(1499))
    expect(lastMessage()).toHaveAttribute('data-role', 'user')
    await act(() => vi.advanceTimersByTimeAsync(1))
    expect(lastMessage()).toHaveAttribute('data-role', 'assistant')
    expect(lastMessage()).toHaveTextContent('"where is my note?"')
    await act(() => vi.advanceTimersByTimeAsync(5000))
    expect(messageTexts()).toHaveLength(7)
  })

  it('keeps Shift+Enter and an Enter that ends an input-method composition from sending', () => {
    render(<AssistantPanel />)
    const box = screen.getByPlaceholderText('Ask a question...')
    fireEvent.change(box, { target: { value: 'にほん' } })
    fireEvent.keyDown(box, { key: 'Enter', isComposing: true })
    fireEvent.keyDown(box, { key: 'Enter', keyCode: 229 })
    fireEvent.keyDown(box, { key: 'Enter', shiftKey: true })
    expect(messageTexts()).toHaveLength(4)
    expect(box).toHaveValue('にほん')
  })

  it('leaves no timer running after it is closed', async () => {
    const { unmount } = render(<AssistantPanel />)
    const box = screen.getByPlaceholderText('Ask a question...')
    fireEvent.change(box, { target: { value: 'hi' } })
    fireEvent.keyDown(box, { key: 'Enter' })
    expect(vi.getTimerCount()).toBeGreaterThan(0)
    unmount()
    expect(vi.getTimerCount()).toBe(0)
  })
})

describe('assistant menu', () => {
  it('clears the chat and switches models with a note in the chat', async () => {
    const user = userEvent.setup()
    render(<AssistantPanel />)
    await screen.findByText(sampleFollowUpReply)
    await user.click(screen.getByLabelText('Clear chat'))
    expect(messageTexts()).toHaveLength(1)
    expect(lastMessage()).toHaveTextContent('Chat cleared. How can I help you today?')
    await user.click(screen.getByRole('button', { name: 'Model: GPT-4o' }))
    await user.click(await screen.findByRole('menuitem', { name: /Claude 3/ }))
    expect(lastMessage()).toHaveTextContent('Model switched to Claude 3')
    expect(screen.getByText('Using Claude 3')).toBeInTheDocument()
  })
})

describe('copying a message', () => {
  it('shows the check mark only after the platform clipboard took the text', async () => {
    const bridge = installFakeBridge().reject('plugin:clipboard-manager|write_text', 'clipboard unavailable')
    const user = userEvent.setup()
    render(<AssistantPanel />)
    const first = messageTexts()[0] as HTMLElement
    await user.click(within(first).getByLabelText('Copy message'))
    expect(first.querySelector('.lucide-check')).toBeNull()

    bridge.answer('plugin:clipboard-manager|write_text', null)
    await user.click(within(first).getByLabelText('Copy message'))
    expect(await within(first).findByLabelText('Copy message')).toContainHTML('lucide-check')
    expect(bridge.callsTo('plugin:clipboard-manager|write_text').at(-1)).toEqual({ text: expect.stringContaining('Hello!') })
  })
})

describe('history panel', () => {
  it('filters conversations and searches by their texts, and opens a conversation', async () => {
    const user = userEvent.setup()
    render(<HistoryPanel />)
    const search = screen.getByPlaceholderText('Search conversations...')
    await user.type(search, 'SQLITE')
    expect(screen.getByText('SQLite write-ahead journal')).toBeInTheDocument()
    expect(screen.queryByText('Debouncing a search input')).toBeNull()
    await user.clear(search)
    await user.type(search, 'nothing like this')
    expect(screen.getByText('No matching conversations found')).toBeInTheDocument()
    await user.clear(search)

    await user.click(screen.getByText('Debouncing a search input'))
    expect(screen.getByTestId('conversation-view')).toHaveTextContent('GPT-4o')
    await user.click(screen.getByLabelText('Back'))

    await user.click(screen.getByRole('tab', { name: 'Searches' }))
    const queries = screen.getByPlaceholderText('Search queries...')
    await user.type(queries, 'oauth')
    expect(screen.getByText('oauth pkce')).toBeInTheDocument()
    expect(screen.getByText('7 results')).toBeInTheDocument()
    await user.type(queries, 'zzz')
    expect(screen.getByText('No matching searches found')).toBeInTheDocument()
  })
})

describe('activity panel', () => {
  it('matches search texts in titles, projects and tags and unchecked kinds leave nothing', async () => {
    const user = userEvent.setup()
    render(<ActivityPanel />)
    expect(screen.getAllByTestId('activity-entry')).toHaveLength(9)
    const search = screen.getByPlaceholderText('Search activities...')
    await user.type(search, 'HOOKS')
    expect(screen.getAllByTestId('activity-entry')).toHaveLength(1)
    await user.clear(search)
    await user.type(search, 'auth service')
    expect(screen.getAllByTestId('activity-entry')).toHaveLength(1)
    await user.clear(search)

    await user.click(screen.getByLabelText('Filter activities'))
    await user.click(await screen.findByRole('menuitemcheckbox', { name: 'Code Snippets' }))
    await user.keyboard('{Escape}')
    // Two code-snippet entries go; the two without a kind stay.
    expect(screen.getAllByTestId('activity-entry')).toHaveLength(7)
    await user.type(search, 'useDebounce')
    expect(screen.getByText('No matching activities found')).toBeInTheDocument()
  })

  it('folds a group and reveals an entry’s change', async () => {
    const user = userEvent.setup()
    render(<ActivityPanel />)
    await user.click(screen.getByRole('button', { name: 'Show details' }))
    expect(screen.getByText('- const MAX_RETRIES = 3')).toBeInTheDocument()
    expect(screen.getByText('+ const MAX_RETRIES = 5')).toBeInTheDocument()
    expect(screen.getByRole('link', { name: /Visit link/ })).toHaveAttribute('target', '_blank')
    await user.click(screen.getByRole('button', { name: /^Older/ }))
    expect(screen.queryByText('old-diagram.png')).toBeNull()
  })
})

describe('context sidebar', () => {
  it('shows the chosen tab’s panel and footer and remembers the tab in the store', async () => {
    useKnowledgeUiStore.setState({ activeContextTab: 'ai-assistant' })
    const user = userEvent.setup()
    render(<ContextSidebar />)
    expect(screen.getByTestId('assistant-panel')).toBeInTheDocument()
    expect(screen.getByRole('button', { name: 'New Chat' })).toBeInTheDocument()
    await user.click(screen.getByRole('tab', { name: 'Activity' }))
    expect(useKnowledgeUiStore.getState().activeContextTab).toBe('activity')
    expect(screen.getByTestId('activity-panel')).toBeInTheDocument()
    expect(screen.getByRole('button', { name: 'Clear Activity' })).toBeInTheDocument()
    await user.click(screen.getByRole('tab', { name: 'History' }))
    expect(screen.getByRole('button', { name: 'Clear History' })).toBeInTheDocument()
  })
})
