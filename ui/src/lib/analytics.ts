import * as React from 'react'
import type { PostHog, PostHogConfig } from 'posthog-js'
import { appConfig } from '@/config/env'

// Automatic capture stays on for interactions, dead clicks and unhandled
// exceptions, but nothing the user reads or types may leave the machine:
// element text and input values are masked from every captured event, and
// sessions are never recorded.
export const analyticsOptions: Partial<PostHogConfig> = {
  api_host: appConfig.posthog.host,
  autocapture: {
    capture_copied_text: false,
    // No field's value is ever read into an event.
    capture_value_css_selector_allowlist: [],
  },
  capture_dead_clicks: true,
  capture_exceptions: true,
  mask_all_text: true,
  mask_all_element_attributes: true,
  mask_personal_data_properties: true,
  disable_session_recording: true,
  session_recording: {
    maskAllInputs: true,
    maskTextSelector: '*',
  },
  capture_pageview: true,
  capture_pageleave: true,
  disable_surveys: true,
  advanced_disable_toolbar_metrics: true,
  persistence: 'localStorage',
}

// The client is a third of the interface's start-up script and draws
// nothing: it is fetched and started once the first screen is up, and
// everything that asks for it waits for that one start.
let client: Promise<PostHog> | null = null
let started: PostHog | null = null
const whenStarted = new Set<(client: PostHog) => void>()

/** Starts the analytics client (once); resolves when it is running. */
export function startAnalytics(): Promise<PostHog> {
  client ??= import('posthog-js').then(({ default: posthog }) => {
    posthog.init(appConfig.posthog.key, analyticsOptions)
    started = posthog
    for (const notify of whenStarted) notify(posthog)
    whenStarted.clear()
    return posthog
  })
  return client
}

/** Starts the analytics client when the page is idle after its first screen. */
export function startAnalyticsWhenIdle(): void {
  const start = () => void startAnalytics().catch((error: unknown) => console.error('Analytics failed to start:', error))
  if (typeof window.requestIdleCallback === 'function') window.requestIdleCallback(start, { timeout: 2000 })
  else window.setTimeout(start, 1000)
}

/** Whether a feature flag is on: off until the client has its flags, then live. */
export function useFeatureFlag(flag: string): boolean {
  const [enabled, setEnabled] = React.useState(() => Boolean(started?.isFeatureEnabled?.(flag)))
  React.useEffect(() => {
    let off: (() => void) | undefined
    let active = true
    const listen = (posthog: PostHog) => {
      if (!active) return
      setEnabled(Boolean(posthog.isFeatureEnabled?.(flag)))
      const unsubscribe = posthog.onFeatureFlags?.(() => setEnabled(Boolean(posthog.isFeatureEnabled(flag))))
      if (typeof unsubscribe === 'function') off = unsubscribe
    }
    if (started) listen(started)
    else whenStarted.add(listen)
    return () => {
      active = false
      whenStarted.delete(listen)
      off?.()
    }
  }, [flag])
  return enabled
}
