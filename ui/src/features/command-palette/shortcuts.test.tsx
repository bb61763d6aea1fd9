import { fireEvent, screen, waitFor } from '@testing-library/react'
import userEvent from '@testing-library/user-event'
import { describe, expect, it } from 'vitest'
import { useKnowledgeUiStore } from '@/stores/knowledge-ui-store'
import { signedInBridge } from '@/testing/fake-bridge'
import { currentLocation, renderApp } from '@/testing/render'

async function signedInAt(route: string) {
  signedInBridge()
  renderApp({ route })
  await screen.findByRole('button', { name: /^User menu for / })
}

// In jsdom the user agent has no "Mac", so "mod" is Control.
describe('keyboard shortcuts', () => {
  it.each([
    ['c', '/items/code-snippet/create'],
    ['d', '/items/documentation/create'],
    ['r', '/items/runbook/create'],
    ['t', '/items/note/create'],
    ['l', '/items/link/create'],
    ['g', '/items/design/create'],
    ['o', '/items/openapi/create'],
  ])('Ctrl+Shift+%s outside a field opens %s', async (letter, path) => {
    await signedInAt('/')
    await userEvent.keyboard(`{Control>}{Shift>}${letter}{/Shift}{/Control}`)
    await waitFor(() => expect(currentLocation()).toBe(path))
  })

  it.each([
    ['Ctrl+Shift+C', true, { key: 'C', code: 'KeyC', ctrlKey: true, shiftKey: true }],
    ['Ctrl+B', true, { key: 'b', code: 'KeyB', ctrlKey: true }],
    ['Ctrl+K', false, { key: 'k', code: 'KeyK', ctrlKey: true }],
  ])('%s suppresses the default action: %s', async (_name, suppressed, init) => {
    await signedInAt('/')
    const notCancelled = fireEvent.keyDown(document.body, init)
    expect(notCancelled).toBe(!suppressed)
    // The sidebars' state outlives the render; leave it as a fresh start has it.
    useKnowledgeUiStore.setState({ isContextSidebarCollapsed: true })
  })

  it('does nothing while the focus is in a text field', async () => {
    await signedInAt('/')
    const field = document.createElement('input')
    document.body.appendChild(field)
    field.focus()
    await userEvent.keyboard('{Control>}{Shift>}c{/Shift}{/Control}')
    await userEvent.keyboard('{Control>}k{/Control}')
    expect(currentLocation()).toBe('/')
    expect(screen.queryByPlaceholderText('Type a command or search...')).toBeNull()
    field.remove()
  })

  it('Ctrl+K opens the palette; Escape closes it even from its input; choosing an entry opens its create form', async () => {
    await signedInAt('/')
    await userEvent.keyboard('{Control>}k{/Control}')
    const search = await screen.findByPlaceholderText('Type a command or search...')
    expect(screen.getByRole('dialog', { name: 'Command Palette' })).toBeInTheDocument()
    expect(screen.getByText('Ctrl+Shift+C')).toBeInTheDocument()
    expect(document.activeElement).toBe(search)
    await userEvent.keyboard('{Escape}')
    await waitFor(() => expect(screen.queryByPlaceholderText('Type a command or search...')).toBeNull())

    await userEvent.keyboard('{Control>}k{/Control}')
    await userEvent.type(await screen.findByPlaceholderText('Type a command or search...'), 'openapi')
    expect(screen.queryByText('Code Snippet')).toBeNull()
    await userEvent.click(screen.getByText('OpenAPI Specification'))
    await waitFor(() => expect(currentLocation()).toBe('/items/openapi/create'))
    expect(screen.queryByPlaceholderText('Type a command or search...')).toBeNull()
  })

  it('Ctrl+B closes the left sidebar and opens the right one in one press, also inside a field', async () => {
    await signedInAt('/')
    const left = () => document.querySelector('[data-slot=sidebar][data-side=left]')
    const right = () => document.querySelector('[data-slot=sidebar][data-side=right]')
    expect(left()).toHaveAttribute('data-state', 'expanded')
    expect(right()).toHaveAttribute('data-state', 'collapsed')

    const field = document.createElement('input')
    document.body.appendChild(field)
    field.focus()
    await userEvent.keyboard('{Control>}b{/Control}')
    expect(left()).toHaveAttribute('data-state', 'collapsed')
    expect(right()).toHaveAttribute('data-state', 'expanded')
    expect(document.cookie).toContain('sidebar_state=')
    field.remove()

    await userEvent.click(screen.getAllByRole('button', { name: 'Toggle Sidebar' })[0])
    expect(left()).toHaveAttribute('data-state', 'expanded')
    expect(right()).toHaveAttribute('data-state', 'expanded')
  })
})
