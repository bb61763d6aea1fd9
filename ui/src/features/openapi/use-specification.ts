import * as React from 'react'
import { LARGE_TEXT_BYTES, readSpecification, type ReadSpecification } from './read-specification'

/** Texts up to this size are read at once: the parser takes a few milliseconds for them. */
export const READ_AT_ONCE_BYTES = LARGE_TEXT_BYTES

type Reader = (text: string, format: string) => { result: Promise<ReadSpecification>; cancel: () => void }

/**
 * Reads in a worker loaded from the program's own files (the page's policy
 * refuses workers made from blobs). Where no worker starts, the text is read
 * on the page after it has painted.
 */
const readOffThePage: Reader = (text, format) => {
  let worker: Worker | null = null
  let timer: ReturnType<typeof setTimeout> | undefined
  const onThePage = () =>
    new Promise<ReadSpecification>((resolve) => {
      timer = setTimeout(() => resolve(readSpecification(text, format)), 0)
    })
  const result = new Promise<ReadSpecification>((resolve) => {
    try {
      worker = new Worker(new URL('./specification-worker.ts', import.meta.url), { type: 'module' })
    } catch {
      resolve(onThePage())
      return
    }
    worker.onmessage = (event: MessageEvent<ReadSpecification>) => resolve(event.data)
    worker.onerror = (event) => {
      event.preventDefault()
      resolve(onThePage())
    }
    worker.postMessage({ text, format })
  })
  return {
    result: result.finally(() => worker?.terminate()),
    cancel: () => {
      worker?.terminate()
      clearTimeout(timer)
    },
  }
}

/**
 * The specification text read for the viewer: null for an empty text,
 * "reading" while a large text is read off the page. A text that does not
 * parse gives its error once; it is read again only when the text or the
 * format change.
 */
export function useSpecification(text: string, format: string, reader: Reader = readOffThePage): ReadSpecification | 'reading' | null {
  const atOnce = text.length <= READ_AT_ONCE_BYTES
  const immediate = React.useMemo(() => (text !== '' && atOnce ? readSpecification(text, format) : null), [text, format, atOnce])
  const [later, setLater] = React.useState<{ text: string; format: string; outcome: ReadSpecification } | null>(null)
  React.useEffect(() => {
    if (text === '' || atOnce) return
    let live = true
    const reading = reader(text, format)
    reading.result.then((outcome) => live && setLater({ text, format, outcome }))
    return () => {
      live = false
      reading.cancel()
    }
  }, [text, format, atOnce, reader])
  if (text === '') return null
  if (atOnce) return immediate
  return later && later.text === text && later.format === format ? later.outcome : 'reading'
}
