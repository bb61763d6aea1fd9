import '@testing-library/jest-dom/vitest'
import { cleanup, configure } from '@testing-library/react'
import { afterEach } from 'vitest'

// The first render of a file pays for loading the whole interface; on a busy
// machine that can take seconds.
configure({ asyncUtilTimeout: 8000 })

afterEach(() => {
  cleanup()
  localStorage.clear()
  document.documentElement.className = ''
})

// jsdom's CSS parser refuses the code editor's base theme: it declares an
// empty custom property (`--scroll-offset: ;`, valid CSS that browsers
// accept), and jsdom reports "Could not parse CSS stylesheet" at every
// editor's first mount in a document. That report alone is dropped; any
// other sheet jsdom cannot parse is still reported, on the test's console so
// that it shows with the test that caused it. jsdom's other reports go where
// they went.
type JsdomError = Error & { type?: string; sheetText?: string }
type Listener = (error: JsdomError) => void
const virtualConsole = (
  globalThis as {
    jsdom?: { virtualConsole?: { listeners(e: string): Listener[]; removeAllListeners(e: string): void; on(e: string, f: Listener): void } }
  }
).jsdom?.virtualConsole
if (virtualConsole) {
  const forward = virtualConsole.listeners('jsdomError')
  const isEditorTheme = (error: JsdomError) =>
    error.type === 'css-parsing' && /\.cm-scroller \{[^}]*--scroll-offset: ;/.test(error.sheetText ?? '')
  virtualConsole.removeAllListeners('jsdomError')
  virtualConsole.on('jsdomError', (error) => {
    if (error.type !== 'css-parsing') forward.forEach((listener) => listener(error))
    else if (!isEditorTheme(error)) console.error(error.message)
  })
}

// jsdom lacks these; the kit's primitives ask for them.
if (!window.matchMedia) {
  window.matchMedia = (query: string) =>
    ({
      matches: false,
      media: query,
      onchange: null,
      addEventListener: () => undefined,
      removeEventListener: () => undefined,
      addListener: () => undefined,
      removeListener: () => undefined,
      dispatchEvent: () => false,
    }) as MediaQueryList
}
if (!('ResizeObserver' in window)) {
  ;(window as unknown as { ResizeObserver: unknown }).ResizeObserver = class {
    observe() {}
    unobserve() {}
    disconnect() {}
  }
}
if (!Element.prototype.scrollIntoView) Element.prototype.scrollIntoView = () => undefined
if (!Element.prototype.hasPointerCapture) Element.prototype.hasPointerCapture = () => false
if (!Element.prototype.releasePointerCapture) Element.prototype.releasePointerCapture = () => undefined
// The code editor measures text through ranges, which jsdom cannot lay out.
if (!Range.prototype.getClientRects) {
  Range.prototype.getClientRects = () => ({ length: 0, item: () => null, [Symbol.iterator]: [][Symbol.iterator] }) as unknown as DOMRectList
  Range.prototype.getBoundingClientRect = () => new DOMRect()
}
