import { invoke } from './bridge'

// Facility operations of the host. Their names carry the "plugin:" prefix so
// they can never collide with an application command.

/** The running application's version text, as the platform reports it. */
export function getAppVersion(): Promise<string> {
  return invoke<string>('plugin:app|version')
}

/** Reads a file as UTF-8 text through the platform's scoped file access. */
export function readTextFile(path: string): Promise<string> {
  return invoke<string>('plugin:fs|read_text_file', { path })
}
