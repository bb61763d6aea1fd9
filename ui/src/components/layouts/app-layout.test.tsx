import { screen, waitFor } from '@testing-library/react'
import userEvent from '@testing-library/user-event'
import { describe, expect, it } from 'vitest'
import { useKnowledgeUiStore } from '@/stores/knowledge-ui-store'
import { signedInBridge, signedOutBridge } from '@/testing/fake-bridge'
import { currentLocation, renderApp } from '@/testing/render'

describe('layout and routes', () => {
  it('the rail sets the kind in the store and goes to its browse path', async () => {
    signedInBridge()
    renderApp({ route: '/' })
    await userEvent.click(await screen.findByRole('button', { name: 'Code Snippets' }))
    expect(currentLocation()).toBe('/items/code-snippet')
    expect(useKnowledgeUiStore.getState().activeKnowledgeItemType).toBe('codeSnippet')
    expect(screen.getByRole('button', { name: 'Code Snippets' })).toHaveAttribute('data-active', 'true')

    await userEvent.click(screen.getByRole('button', { name: 'Knowledge Hub' }))
    expect(currentLocation()).toBe('/')
    expect(useKnowledgeUiStore.getState().activeKnowledgeItemType).toBeNull()
    expect(screen.queryByRole('button', { name: /GitHub/ })).toBeNull()
  })

  it.each(['/items', '/items/github-repo', '/items/note/123', '/items/note/123/edit', '/account', '/settings'])(
    '%s is a screen of the signed-in area',
    async (route) => {
      signedInBridge()
      renderApp({ route })
      await screen.findByRole('button', { name: /^User menu for / })
      expect(screen.queryByText('Page Not Found')).toBeNull()
      expect(currentLocation()).toBe(route)
    },
  )

  it('an unknown path shows 404 to a signed-in user and the sign-in page to a signed-out one', async () => {
    signedInBridge()
    const first = renderApp({ route: '/foo' })
    expect(await screen.findByText('Page Not Found')).toBeInTheDocument()
    expect(screen.getByText('404')).toBeInTheDocument()
    expect(screen.getByRole('link', { name: 'Go to Home' })).toHaveAttribute('href', '/')
    first.unmount()

    signedOutBridge()
    renderApp({ route: '/foo' })
    expect(await screen.findByText('Welcome Back')).toBeInTheDocument()
    await waitFor(() => expect(currentLocation()).toBe('/login'))
  })

  it('the logo links home', async () => {
    signedInBridge()
    renderApp({ route: '/settings' })
    await userEvent.click(await screen.findByRole('link', { name: 'Go to home page' }))
    expect(currentLocation()).toBe('/')
  })
})
