import { render, waitFor } from '@testing-library/react'
import { ThemeProvider } from '@/components/theme-provider'
import { ApiReferenceViewer } from './api-reference-viewer'

const configuration = {
  content: {
    openapi: '3.0.3',
    info: { title: 'Pet Store', version: '1.0' },
    paths: { '/pets': { get: { summary: 'List all pets', responses: { '200': { description: 'The pets' } } } } },
  },
}

const mount = () =>
  render(
    <ThemeProvider>
      <ApiReferenceViewer configuration={configuration} />
    </ThemeProvider>,
  )

// The first mount loads the whole library into the test page, which on a
// busy machine takes longer than the usual limit of a test.
const LIBRARY_LOAD_MS = 120_000

describe('ApiReferenceViewer', () => {
  it('leaves no document listener behind when it unmounts', async () => {
    const mountAndUnmount = async () => {
      const view = mount()
      await waitFor(() => expect(view.getByTestId('api-reference-viewer').childElementCount).toBeGreaterThan(0), { timeout: LIBRARY_LOAD_MS })
      view.unmount()
    }
    // The first mount loads the library, whose modules may listen once for
    // the whole page; every later mount must leave nothing behind.
    await mountAndUnmount()
    const added: Parameters<Document['addEventListener']>[] = []
    const removed: Parameters<Document['removeEventListener']>[] = []
    const add = document.addEventListener.bind(document)
    const remove = document.removeEventListener.bind(document)
    vi.spyOn(document, 'addEventListener').mockImplementation((...args: Parameters<Document['addEventListener']>) => {
      added.push(args)
      add(...args)
    })
    vi.spyOn(document, 'removeEventListener').mockImplementation((...args: Parameters<Document['removeEventListener']>) => {
      removed.push(args)
      remove(...args)
    })
    await mountAndUnmount()
    await mountAndUnmount()
    const left = added.filter(([type, listener]) => !removed.some(([t, l]) => t === type && l === listener))
    expect(left.map(([type]) => type)).toEqual([])
  }, LIBRARY_LOAD_MS)

  it('does not come back into the page on the library reload event after it unmounted', async () => {
    const view = mount()
    const element = view.getByTestId('api-reference-viewer')
    await waitFor(() => expect(element.childElementCount).toBeGreaterThan(0), { timeout: LIBRARY_LOAD_MS })
    view.unmount()
    document.dispatchEvent(new Event('scalar:reload-references'))
    await new Promise((resolve) => setTimeout(resolve, 50))
    expect(document.body.contains(element)).toBe(false)
    expect(element.childElementCount).toBe(0)
  }, LIBRARY_LOAD_MS)
})
