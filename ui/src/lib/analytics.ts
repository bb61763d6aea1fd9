import * as React from 'react'
import posthog, { type PostHogConfig } from 'posthog-js'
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

export const analytics = posthog

/** Whether a feature flag is on: off until the client has its flags, then live. */
export function useFeatureFlag(flag: string): boolean {
  const [enabled, setEnabled] = React.useState(() => Boolean(analytics.isFeatureEnabled?.(flag)))
  React.useEffect(() => {
    const off = analytics.onFeatureFlags?.(() => setEnabled(Boolean(analytics.isFeatureEnabled(flag))))
    return () => {
      if (typeof off === 'function') off()
    }
  }, [flag])
  return enabled
}
