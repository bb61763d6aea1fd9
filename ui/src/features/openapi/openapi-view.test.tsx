import { render, screen } from '@testing-library/react'
import { QueryClient, QueryClientProvider } from '@tanstack/react-query'
import { afterEach, describe, expect, it, vi } from 'vitest'
import { setBridge } from '@/lib/bridge'
import { installFakeBridge } from '@/testing/fake-bridge'
import type { KnowledgeItemWithFile } from '@/types/knowledge-item'
import { DOCUMENT_ADDRESS, OpenApiSpecification, viewerConfiguration } from './components/openapi-specification'
import { LARGE_DOCUMENT_OPERATIONS, OPERATIONS_PER_GROUP } from './group-operations'
import { readSpecification } from './read-specification'
import { MODELS_PART } from './split-document'
import { READ_AT_ONCE_BYTES } from './use-specification'

afterEach(() => setBridge(null))

const PATH = '/data/files/documents/pets.yaml'

function itemWith(content: string, filePath: string | null, format = 'yaml'): KnowledgeItemWithFile {
  return {
    knowledgeItem: {
      id: 'o1', userId: 'u', projectId: null, projectName: null, knowledgeItemType: 'openapi', title: 'Pets', description: null,
      tags: [], createdAt: 1, updatedAt: 1, isFavourite: false, content, language: null, url: null, format,
      sourceUrl: null, version: '3.0.3', specification: null,
    },
    file: filePath === null ? null : { id: 'f1', filePath },
  }
}

// The cache with the library's own settings (it retries failed reads unless
// told otherwise), as the program runs it.
function show(item: KnowledgeItemWithFile) {
  render(
    <QueryClientProvider client={new QueryClient()}>
      <OpenApiSpecification item={item} />
    </QueryClientProvider>,
  )
}

// A text larger than the view reads at once, broken at its end.
const largeBroken = `{"openapi": "3.0.3", "info": {"title": "Big", "description": "${'x'.repeat(READ_AT_ONCE_BYTES)}"}, "paths": {`

describe('OpenAPI view', () => {
  it.each([
    { what: 'a YAML syntax error', content: 'openapi: 3.0.3\ninfo: [unclosed\n', format: 'yaml', message: /Flow sequence|missing|unexpected|end/i },
    { what: 'a JSON document cut short', content: '{"openapi": "3.0.3", "info": {', format: 'json', message: /JSON|end|unexpected/i },
    { what: 'a list instead of a document', content: '- a\n- b\n', format: 'yaml', message: /not a mapping/ },
    { what: 'a large text that does not parse', content: largeBroken, format: 'json', message: /JSON|end|unexpected/i },
  ])('$what in the content shows the parser message and "Data source: Content"', async ({ content, format, message }) => {
    installFakeBridge()
    show(itemWith(content, null, format))
    expect(await screen.findByText('Error Loading Specification')).toBeInTheDocument()
    expect(screen.getByText(message)).toBeInTheDocument()
    expect(screen.getByText('Data source: Content')).toBeInTheDocument()
  })

  it('a stored file that cannot be read shows the read error at once, read once, with its path', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => undefined)
    const bridge = installFakeBridge().reject('plugin:fs|read_text_file', 'No such file or directory')
    show(itemWith('', PATH))
    expect(await screen.findByText('Failed to read file: No such file or directory')).toBeInTheDocument()
    expect(screen.getByText('Data source: File')).toBeInTheDocument()
    expect(screen.getByText(PATH)).toBeInTheDocument()
    await new Promise((resolve) => setTimeout(resolve, 1500))
    expect(bridge.callsTo('plugin:fs|read_text_file')).toHaveLength(1)
  })

  it('a stored file that does not parse shows the parse error with "Data source: File"', async () => {
    installFakeBridge().answer('plugin:fs|read_text_file', 'openapi: [')
    show(itemWith('', PATH))
    expect(await screen.findByText('Error Loading Specification')).toBeInTheDocument()
    expect(screen.getByText('Data source: File')).toBeInTheDocument()
  })

  it('shows the loading panel while the stored file is read', async () => {
    installFakeBridge().on('plugin:fs|read_text_file', () => new Promise(() => undefined))
    show(itemWith('', PATH))
    expect(await screen.findByText('Loading OpenAPI Specification')).toBeInTheDocument()
    expect(screen.getByText('Reading specification from file...')).toBeInTheDocument()
  })

  it('says there is nothing to show without content or file', () => {
    installFakeBridge()
    show(itemWith('', null))
    expect(screen.getByText('No OpenAPI Specification')).toBeInTheDocument()
    expect(screen.getByText('No content or file available to display.')).toBeInTheDocument()
  })
})

describe('viewer settings', () => {
  const table = {
    theme: 'default', layout: 'modern', showSidebar: true, hideClientButton: true, hideDownloadButton: true, hideTestRequestButton: true,
    hideSearch: false, hideDarkModeToggle: true, persistAuth: false, isEditable: false, isLoading: false, hideModels: false,
  }
  const documentWith = (operations: number) => {
    const paths: Record<string, unknown> = {}
    for (let n = 0; n < operations; n++) paths[`/p/${n}`] = { get: { tags: [n % 2 ? 'odd' : 'even'], summary: `Op ${n}` } }
    return JSON.stringify({ openapi: '3.0.3', info: { title: 'Doc title', version: '1' }, paths, components: { schemas: { A: { type: 'object' } } } })
  }
  const readOf = (text: string) => {
    const read = readSpecification(text, 'json')
    if (!read.ok) throw new Error(read.message)
    return read
  }

  it.each([
    ['the item title', 'Pets', 'Pets'],
    ['the document title when the item has none', '', 'Doc title'],
  ])('hands a small document over whole with the settings of the table and %s', (_, itemTitle, title) => {
    const configuration = viewerConfiguration(readOf(documentWith(3)), itemTitle)
    expect(Array.isArray(configuration)).toBe(false)
    expect(configuration).toMatchObject({ ...table, title, content: { info: { title: 'Doc title' } } })
  })

  type Handed = Record<string, unknown> & { url: string; fetch: (input: string) => Promise<Response> }
  const readBack = async (entry: Handed) => (await entry.fetch(entry.url)).json()

  it('hands a large document over as one configuration per part, each named after its part, read from an address in a later task', async () => {
    const read = readOf(documentWith(LARGE_DOCUMENT_OPERATIONS + 20))
    const configuration = viewerConfiguration(read, 'Pets')
    expect(Array.isArray(configuration)).toBe(true)
    const list = configuration as Handed[]
    expect(list.map((entry) => entry.title)).toEqual(read.parts!.map((part) => part.name))
    expect(list.at(-1)!.title).toBe(MODELS_PART)
    const summaries: string[] = []
    for (const [index, entry] of list.entries()) {
      expect(entry).toMatchObject(table)
      expect(entry).not.toHaveProperty('content')
      expect(entry.url.startsWith(`${DOCUMENT_ADDRESS}/`)).toBe(true)
      // Relative: the viewer takes an absolute address's origin as the server of a document that names none.
      expect(() => new URL(entry.url)).toThrow()
      const document = await readBack(entry)
      expect(document).toEqual(read.parts![index].document)
      summaries.push(...Object.values(document.paths as Record<string, { get: { summary: string } }>).map((item) => item.get.summary))
    }
    // Every operation of the document is in one of them.
    expect(summaries.sort()).toEqual(Array.from({ length: LARGE_DOCUMENT_OPERATIONS + 20 }, (_, n) => `Op ${n}`).sort())
    // The answer waits for a task of its own: the viewer draws itself before it works through the document.
    let answered = false
    const answer = list[0].fetch(list[0].url).then(() => (answered = true))
    await Promise.resolve()
    await Promise.resolve()
    expect(answered).toBe(false)
    await answer
    // The address made absolute against the page's is answered the same.
    expect(await (await list[1].fetch(`quillvane://localhost/items/openapi/${list[1].url}`)).json()).toEqual(read.parts![1].document)
    // Another reading of the same document gets addresses of its own; other addresses go to the page's fetch.
    const again = viewerConfiguration(read, 'Pets') as Handed[]
    expect(again[0].url).not.toBe(list[0].url)
    const pageFetch = vi.spyOn(globalThis, 'fetch').mockResolvedValue(new Response('{}'))
    await list[0].fetch('https://example.com/other.json')
    expect(pageFetch).toHaveBeenCalledWith('https://example.com/other.json', undefined)
    pageFetch.mockRestore()
  })

  it('hands a large text with few tags over whole from an address, its operations in bounded groups', async () => {
    const paths: Record<string, unknown> = {}
    for (let n = 0; n < 5; n++) paths[`/p/${n}`] = { get: { tags: ['only'], summary: `Op ${n}`, description: 'x'.repeat(READ_AT_ONCE_BYTES / 4) } }
    const read = readOf(JSON.stringify({ openapi: '3.0.3', info: { title: 'Wordy', version: '1' }, tags: [{ name: 'only' }], paths }))
    expect(read.large).toBe(true)
    expect(read.parts).toBeNull()
    const configuration = viewerConfiguration(read, '') as Handed
    expect(Array.isArray(configuration)).toBe(false)
    expect(configuration).toMatchObject({ ...table, title: 'Wordy' })
    const document = await readBack(configuration)
    const groups = Object.values(document.paths as Record<string, { get: { tags: string[] } }>).map((item) => item.get.tags[0])
    expect(new Set(groups).size).toBe(Math.ceil(5 / OPERATIONS_PER_GROUP))
    for (const group of new Set(groups)) expect(groups.filter((name) => name === group).length).toBeLessThanOrEqual(OPERATIONS_PER_GROUP)
  })
})
