import * as React from 'react'

function scrollParent(element: Element | null): Element | null {
  for (let node = element?.parentElement ?? null; node; node = node.parentElement) {
    const { overflowY } = getComputedStyle(node)
    if (overflowY === 'auto' || overflowY === 'scroll') return node
  }
  return null
}

/**
 * Whether the element has come within `rootMargin` of its scrolling panel's
 * visible area (by `threshold` of its size). The panel, not the page, is the
 * observer's root: in a scrolling panel the page root never sees the margin,
 * so the lead would do nothing.
 *
 * The answer belongs to the element it was observed for: a new element (a
 * marker drawn anew for the next list) is out of view until its own first
 * observation says otherwise, so a list never acts on where an earlier
 * marker was.
 */
export function useInView<T extends Element>({ rootMargin = '0px', threshold = 0 }: { rootMargin?: string; threshold?: number } = {}) {
  const [element, setElement] = React.useState<T | null>(null)
  const [seen, setSeen] = React.useState<{ target: Element; inView: boolean } | null>(null)

  React.useEffect(() => {
    if (!element || typeof IntersectionObserver === 'undefined') return
    const observer = new IntersectionObserver(
      (entries) => {
        const entry = entries[entries.length - 1]
        if (entry) setSeen({ target: element, inView: entry.isIntersecting })
      },
      { root: scrollParent(element), rootMargin, threshold },
    )
    observer.observe(element)
    return () => observer.disconnect()
  }, [element, rootMargin, threshold])

  const inView = element !== null && seen?.target === element && seen.inView
  return { ref: setElement, inView }
}
