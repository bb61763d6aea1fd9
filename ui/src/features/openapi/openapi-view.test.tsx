import { render, screen } from '@testing-library/react'
import { QueryClient, QueryClientProvider } from '@tanstack/react-query'
import { afterEach, describe, expect, it, vi } from 'vitest'
import { setBridge } from '@/lib/bridge'
import { installFakeBridge } from '@/testing/fake-bridge'
import type { KnowledgeItemWithFile } from '@/types/knowledge-item'
import { OpenApiSpecification } from './components/openapi-specification'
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
