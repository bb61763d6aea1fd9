import { invoke } from './bridge'

/** Asks the host to look for a newer version and install it; settles once the check is over. */
export function checkForUpdates(): Promise<void> {
  return invoke<void>('check_for_updates', {})
}
