import { act, render, screen } from '@testing-library/react'
import { describe, expect, it, vi } from 'vitest'

// A stand-in for the analytics client: flags arrive when the test says so.
const fake = vi.hoisted(() => {
  const listeners = new Set<() => void>()
  const flags = new Set<string>()
  return {
    flags,
    listeners,
    client: {
      init: vi.fn(),
      isFeatureEnabled: (flag: string) => flags.has(flag),
      onFeatureFlags: (fn: () => void) => {
        listeners.add(fn)
        return () => listeners.delete(fn)
      },
    },
  }
})
vi.mock('posthog-js', () => ({ default: fake.client }))

import { analyticsOptions, startAnalytics, useFeatureFlag } from './analytics'

function Flag() {
  return <span>{useFeatureFlag('account-ai-details') ? 'on' : 'off'}</span>
}

describe('analytics started after the first screen', () => {
  it('keeps flags off until the client runs, then follows them; starts the client once', async () => {
    render(<Flag />)
    expect(screen.getByText('off')).toBeInTheDocument()
    expect(fake.client.init).not.toHaveBeenCalled()

    fake.flags.add('account-ai-details')
    await act(async () => {
      await Promise.all([startAnalytics(), startAnalytics()])
    })
    expect(fake.client.init).toHaveBeenCalledTimes(1)
    expect(fake.client.init).toHaveBeenCalledWith(expect.any(String), analyticsOptions)
    expect(screen.getByText('on')).toBeInTheDocument()

    fake.flags.clear()
    act(() => fake.listeners.forEach((fn) => fn()))
    expect(screen.getByText('off')).toBeInTheDocument()
  })

  it('a screen mounted after the start reads the flags at once', async () => {
    await startAnalytics()
    fake.flags.add('account-ai-details')
    render(<Flag />)
    expect(screen.getByText('on')).toBeInTheDocument()
  })
})
