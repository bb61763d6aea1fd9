import { render, screen } from '@testing-library/react'
import userEvent from '@testing-library/user-event'
import { describe, expect, it, vi } from 'vitest'
import { AppErrorBoundary } from './app-error-boundary'

describe('AppErrorBoundary', () => {
  it('logs the failure, shows the card, and renders the tree again on "Try Again"', async () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => undefined)
    let fail = true
    function Screen() {
      if (fail) throw new Error('render exploded')
      return <p>recovered</p>
    }
    const goHome = vi.fn()
    render(
      <AppErrorBoundary onGoHome={goHome}>
        <Screen />
      </AppErrorBoundary>,
    )
    expect(screen.getByText('Something went wrong')).toBeInTheDocument()
    expect(screen.getByText('render exploded')).toBeInTheDocument()
    expect(error.mock.calls.some((c) => c[0] === 'Caught an error:')).toBe(true)

    fail = false
    await userEvent.click(screen.getByRole('button', { name: 'Try Again' }))
    expect(screen.getByText('recovered')).toBeInTheDocument()
  })

  it('"Go to Home" leaves for "/"', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => undefined)
    function Boom(): never {
      throw new Error('x')
    }
    const goHome = vi.fn()
    render(
      <AppErrorBoundary onGoHome={goHome}>
        <Boom />
      </AppErrorBoundary>,
    )
    await userEvent.click(screen.getByRole('button', { name: 'Go to Home' }))
    expect(goHome).toHaveBeenCalledTimes(1)
  })
})
