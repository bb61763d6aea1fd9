type Listener = Parameters<Document['addEventListener']>

/**
 * Runs `create` and collects the listeners it adds to the document, with a
 * `release` that removes them. The reference viewer's factory adds listeners
 * for its old page-wide events ("scalar:reload-references" and others) that
 * its `destroy` never removes: each would keep a destroyed viewer alive, and a
 * reload event would mount that viewer again into the page's body.
 */
export function collectDocumentListeners<T>(create: () => T): { value: T; release: () => void } {
  const added: Listener[] = []
  const original = document.addEventListener
  document.addEventListener = function (this: Document, ...args: Listener) {
    added.push(args)
    return original.apply(this, args)
  } as Document['addEventListener']
  let value: T
  try {
    value = create()
  } finally {
    document.addEventListener = original
  }
  return {
    value,
    release: () => {
      for (const [type, listener, options] of added.splice(0)) document.removeEventListener(type, listener, options)
    },
  }
}
