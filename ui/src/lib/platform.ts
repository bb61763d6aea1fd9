import { invoke } from './bridge'

// Facility operations of the host. Their names carry the "plugin:" prefix so
// they can never collide with an application command. Each rejects with the
// host's plain error text.

/** The running application's version text, as the platform reports it. */
export function getAppVersion(): Promise<string> {
  return invoke<string>('plugin:app|version')
}

/** Reads a file as UTF-8 text through the platform's scoped file access. */
export function readTextFile(path: string): Promise<string> {
  return invoke<string>('plugin:fs|read_text_file', { path })
}

/** Writes UTF-8 text to a file the window may write (an app folder or a picked path). */
export function writeTextFile(path: string, contents: string): Promise<void> {
  return invoke<void>('plugin:fs|write_text_file', { path, contents })
}

/** Writes bytes to a file; they travel as standard base64. */
export function writeBinaryFile(path: string, contents: Uint8Array): Promise<void> {
  return invoke<void>('plugin:fs|write_file', { path, contents: toBase64(contents) })
}

/**
 * Puts text on the system clipboard. The web view's own clipboard refuses
 * writes that do not follow a user gesture closely enough, so the host writes.
 */
export function writeClipboardText(text: string): Promise<void> {
  return invoke<void>('plugin:clipboard-manager|write_text', { text })
}

/**
 * Opens an address in the default browser or mail program. The host accepts
 * only http, https, mailto and tel addresses and rejects any other.
 */
export function openUrl(url: string): Promise<void> {
  return invoke<void>('plugin:opener|open_url', { url })
}

export interface DialogFilter {
  name: string
  extensions: string[]
}

/** Asks the user where to save; the answer is the picked path, or null when cancelled. */
export function saveFileDialog(options: { title?: string; defaultPath?: string; filters?: DialogFilter[] } = {}): Promise<string | null> {
  return invoke<string | null>('plugin:dialog|save', { options })
}

/**
 * Saves text where the user picks. Answers the path written, or null when the
 * user cancelled the dialog. A `blob:` download link is no way out: the web
 * view would store the file silently in the home folder.
 */
export async function saveTextAs(defaultPath: string, contents: string, filters?: DialogFilter[]): Promise<string | null> {
  const path = await saveFileDialog({ defaultPath, filters })
  if (!path) return null
  await writeTextFile(path, contents)
  return path
}

/** Saves bytes where the user picks; null when the user cancelled. */
export async function saveBytesAs(defaultPath: string, contents: Uint8Array, filters?: DialogFilter[]): Promise<string | null> {
  const path = await saveFileDialog({ defaultPath, filters })
  if (!path) return null
  await writeBinaryFile(path, contents)
  return path
}

function toBase64(bytes: Uint8Array): string {
  let text = ''
  const step = 0x8000
  for (let i = 0; i < bytes.length; i += step) text += String.fromCharCode(...bytes.subarray(i, i + step))
  return btoa(text)
}
