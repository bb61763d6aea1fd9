// The signed-in area's chunk, fetched once whoever asks first: the route
// when a signed-in user reaches it, or the page once it is idle after the
// sign-in screen, so that signing in does not wait for it.
type SignedInAreaModule = typeof import('./signed-in-area')

let chunk: Promise<SignedInAreaModule> | null = null

export function loadSignedInArea(): Promise<SignedInAreaModule> {
  chunk ??= import('./signed-in-area').catch((error: unknown) => {
    // A failed fetch is asked again next time rather than remembered.
    chunk = null
    throw error
  })
  return chunk
}

/** Fetches the signed-in area when the page is idle; a failure waits for the route's own request. */
export function loadSignedInAreaWhenIdle(): void {
  const load = () => void loadSignedInArea().catch(() => undefined)
  if (typeof window.requestIdleCallback === 'function') window.requestIdleCallback(load, { timeout: 2000 })
  else window.setTimeout(load, 1000)
}
