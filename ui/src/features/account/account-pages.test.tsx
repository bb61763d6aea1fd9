import { render, screen } from '@testing-library/react'
import userEvent from '@testing-library/user-event'
import { MemoryRouter, Route, Routes, useLocation } from 'react-router'
import { beforeAll, beforeEach, describe, expect, it, vi } from 'vitest'
import { startAnalytics } from '@/lib/analytics'
import { AccountPage } from './components/account-page'
import { SettingsPage } from './components/settings-page'

// The analytics client with the flags each case turns on.
const flags = vi.hoisted(() => new Set<string>())
vi.mock('posthog-js', () => ({
  default: { init: () => undefined, isFeatureEnabled: (flag: string) => flags.has(flag), onFeatureFlags: () => () => undefined },
}))

beforeAll(() => startAnalytics())
beforeEach(() => flags.clear())

function Where() {
  const location = useLocation()
  return <output data-testid="where">{location.pathname + location.search}</output>
}

function renderAt(route: string) {
  return render(
    <MemoryRouter initialEntries={[route]}>
      <Routes>
        <Route path="/account" element={<AccountPage />} />
        <Route path="/settings" element={<SettingsPage />} />
      </Routes>
      <Where />
    </MemoryRouter>,
  )
}

describe('account page', () => {
  it('shows only its heading and line while the feature flag is off', () => {
    renderAt('/account')
    const page = screen.getByTestId('account-page')
    expect(page).toHaveTextContent(/^AccountManage your account details and subscription$/)
  })

  it('shows the plan, usage, models and keys with the flag on, and its buttons open the settings tabs', async () => {
    flags.add('account-ai-details')
    const user = userEvent.setup()
    renderAt('/account')
    for (const text of ['Subscription', 'Upgrade to Pro', '1,245 / 10,000', 'Llama 3 (8B)', 'Cloud API Keys']) {
      expect(screen.getByText(text)).toBeInTheDocument()
    }
    expect(screen.getAllByText('Not Connected')).toHaveLength(2)
    expect(screen.getByRole('link', { name: 'Compare Plans' })).toHaveAttribute('target', '_blank')
    await user.click(screen.getByRole('button', { name: 'Manage Local Models' }))
    expect(screen.getByTestId('where')).toHaveTextContent('/settings?tab=local-models')
  })
})

describe('settings page', () => {
  it('opens with no tab chosen, whatever the address asks', async () => {
    const user = userEvent.setup()
    renderAt('/settings?tab=ai')
    for (const tab of screen.getAllByRole('tab')) expect(tab).toHaveAttribute('aria-selected', 'false')
    await user.click(screen.getByRole('tab', { name: 'Local Models' }))
    expect(screen.getByRole('tab', { name: 'Local Models' })).toHaveAttribute('aria-selected', 'true')
  })
})
