import { act, render, screen } from '@testing-library/react'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { Loader } from './loader'

describe('Loader', () => {
  beforeEach(() => vi.useFakeTimers())
  afterEach(() => vi.useRealTimers())

  const spinner = () => screen.queryByRole('status')

  it('shows at once when mounted loading, with its label', () => {
    render(<Loader loading />)
    expect(spinner()).toHaveTextContent('Loading...')
  })

  it('renders nothing without loading', () => {
    render(<Loader />)
    expect(spinner()).toBeNull()
  })

  it('shows a later load only after 500 ms, and skips short ones', () => {
    const { rerender } = render(<Loader loading={false} />)
    rerender(<Loader loading />)
    act(() => vi.advanceTimersByTime(499))
    expect(spinner()).toBeNull()
    act(() => vi.advanceTimersByTime(1))
    expect(spinner()).not.toBeNull()

    // A load that ends before the delay never shows.
    rerender(<Loader loading={false} />)
    act(() => vi.advanceTimersByTime(1000))
    rerender(<Loader loading />)
    act(() => vi.advanceTimersByTime(300))
    rerender(<Loader loading={false} />)
    act(() => vi.advanceTimersByTime(1000))
    expect(spinner()).toBeNull()
  })

  it('stays at least 200 ms once shown', () => {
    const { rerender } = render(<Loader loading label="Fetching" />)
    act(() => vi.advanceTimersByTime(50))
    rerender(<Loader loading={false} label="Fetching" />)
    act(() => vi.advanceTimersByTime(149))
    expect(spinner()).toHaveTextContent('Fetching')
    act(() => vi.advanceTimersByTime(1))
    expect(spinner()).toBeNull()
  })
})
