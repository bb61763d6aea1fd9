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

/** Reads a file's bytes; the host answers them as standard base64. */
export async function readBinaryFile(path: string): Promise<Uint8Array> {
  return base64ToBytes(await invoke<string>('plugin:fs|read_file', { path }))
}

export function base64ToBytes(text: string): Uint8Array {
  const binary = atob(text)
  const bytes = new Uint8Array(binary.length)
  for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i)
  return bytes
}

/** Asks for one file to open; null when the user cancelled. */
export async function openFileDialog(options: { title?: string; defaultPath?: string; filters?: DialogFilter[] } = {}): Promise<string | null> {
  const picked = await invoke<string | string[] | null>('plugin:dialog|open', { options: { ...options, multiple: false } })
  if (Array.isArray(picked)) return picked[0] ?? null
  return picked ?? null
}

// Downloads. A `blob:` download started by the page is handled by the host:
// it asks where to save with the save dialog, writes there and reports the
// outcome with this event on `window`.

export const DOWNLOAD_EVENT = 'quillvane-download'

export interface DownloadReport {
  state: 'saved' | 'cancelled' | 'failed'
  suggestedName: string
  path?: string
  message?: string
}

function isDownloadReport(value: unknown): value is DownloadReport {
  if (typeof value !== 'object' || value === null) return false
  const report = value as Record<string, unknown>
  return (
    (report.state === 'saved' || report.state === 'cancelled' || report.state === 'failed') &&
    typeof report.suggestedName === 'string'
  )
}

/** Calls `listener` with every download report; answers the function that stops listening. */
export function onDownloadReport(listener: (report: DownloadReport) => void): () => void {
  const handle = (event: Event) => {
    const detail = (event as CustomEvent<unknown>).detail
    if (isDownloadReport(detail)) listener(detail)
  }
  window.addEventListener(DOWNLOAD_EVENT, handle)
  return () => window.removeEventListener(DOWNLOAD_EVENT, handle)
}

/**
 * Offers `blob` as a download named `fileName`. The host asks where to save;
 * the outcome arrives as a download report.
 */
export function downloadBlob(blob: Blob, fileName: string): void {
  const url = URL.createObjectURL(blob)
  const link = document.createElement('a')
  link.href = url
  link.download = fileName
  link.rel = 'noopener'
  document.body.appendChild(link)
  link.click()
  link.remove()
  // The host reads the blob once the download has started; give it time.
  window.setTimeout(() => URL.revokeObjectURL(url), 60_000)
}

/** A `data:` address of bytes, for showing a stored picture. */
export function bytesToDataUrl(bytes: Uint8Array, type: string): string {
  return `data:${type};base64,${toBase64(bytes)}`
}
