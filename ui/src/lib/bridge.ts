// The one way the interface reaches the native side. The host injects
// `window.quillvane.invoke` at document start; it resolves with the parsed
// answer or rejects with the command's error as a plain string (never an
// Error object), and callers rely on that to show or pass on the text.

export type InvokeArgs = Record<string, unknown>

export interface Bridge {
  invoke(name: string, args?: InvokeArgs): Promise<unknown>
}

declare global {
  interface Window {
    quillvane?: Bridge
  }
}

let override: Bridge | null = null

/** Replace the bridge (tests install a fake here); `null` restores the host's. */
export function setBridge(bridge: Bridge | null): void {
  override = bridge
}

function currentBridge(): Bridge {
  if (override) return override
  if (typeof window !== 'undefined' && window.quillvane) return window.quillvane
  throw 'The native bridge is not available'
}

// Absent (undefined) members are left out and nulls kept, exactly as a JSON
// text of the object would have them; this way the native side never sees a
// key the caller did not mean to send.
function dropUndefined(args: InvokeArgs): InvokeArgs {
  return JSON.parse(JSON.stringify(args)) as InvokeArgs
}

export async function invoke<T>(name: string, args: InvokeArgs = {}): Promise<T> {
  const bridge = currentBridge()
  return (await bridge.invoke(name, dropUndefined(args))) as T
}
