// The reference viewer writes the address bar for its own sections with
// `history.pushState({}, ...)` / `replaceState({}, ...)`. An empty state would
// wipe the router's entry (its key and index) and every section would add a
// Back step. While a viewer is mounted its writes keep the router's state and
// replace the current entry instead.

let holders = 0
let originals: { push: History['pushState']; replace: History['replaceState'] } | null = null

const isViewerState = (state: unknown) =>
  typeof state === 'object' && state !== null && !Array.isArray(state) && Object.keys(state).length === 0

export function holdHistoryGuard(): () => void {
  if (holders++ === 0) {
    const push = window.history.pushState
    const replace = window.history.replaceState
    originals = { push, replace }
    window.history.pushState = function (state, unused, url) {
      if (isViewerState(state)) return replace.call(this, window.history.state, unused, url)
      return push.call(this, state, unused, url)
    }
    window.history.replaceState = function (state, unused, url) {
      return replace.call(this, isViewerState(state) ? window.history.state : state, unused, url)
    }
  }
  let released = false
  return () => {
    if (released) return
    released = true
    if (--holders === 0 && originals) {
      window.history.pushState = originals.push
      window.history.replaceState = originals.replace
      originals = null
    }
  }
}
