import * as React from 'react'
import { getAppVersion } from '@/lib/platform'
import { checkForUpdates } from '@/lib/updates'

/** The version line's state: the platform's version and one update check at a time. */
export function useUpdateCheck() {
  const [version, setVersion] = React.useState<string | null>(null)
  const [checking, setChecking] = React.useState(false)
  const running = React.useRef(false)

  React.useEffect(() => {
    let active = true
    getAppVersion()
      .then((v) => active && setVersion(v))
      .catch(() => undefined)
    return () => {
      active = false
    }
  }, [])

  const check = React.useCallback(async () => {
    // A ref, not the state: two quick presses land before a re-render.
    if (running.current) return
    running.current = true
    setChecking(true)
    try {
      await checkForUpdates()
      setVersion(await getAppVersion())
    } catch (error) {
      console.error('Failed to check for updates:', error)
    } finally {
      running.current = false
      setChecking(false)
    }
  }, [])

  return { version, checking, checkForUpdates: check }
}
