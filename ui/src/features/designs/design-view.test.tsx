import { render, screen, waitFor } from '@testing-library/react'
import { QueryClient, QueryClientProvider } from '@tanstack/react-query'
import { afterEach, describe, expect, it, vi } from 'vitest'
import { setBridge } from '@/lib/bridge'
import { installFakeBridge } from '@/testing/fake-bridge'
import type { KnowledgeItemWithFile } from '@/types/knowledge-item'
import { DesignViewBody } from './components/design-view-body'

afterEach(() => setBridge(null))

const PATH = '/data/files/documents/0190a1b2.excalidraw'

function itemWith(content: string, filePath: string | null): KnowledgeItemWithFile {
  return {
    knowledgeItem: {
      id: 'd1', userId: 'u', projectId: null, projectName: null, knowledgeItemType: 'design', title: 'Board', description: null,
      tags: [], createdAt: 1, updatedAt: 1, isFavourite: false, content, language: null, url: null, format: null,
      sourceUrl: null, version: null, specification: null,
    },
    file: filePath === null ? null : { id: 'f1', filePath, originalName: 'board.excalidraw' },
  }
}

// The cache with the library's own settings (it retries failed reads unless
// told otherwise), as the program runs it.
function show(item: KnowledgeItemWithFile) {
  render(
    <QueryClientProvider client={new QueryClient()}>
      <DesignViewBody item={item} header={<h1>Board header</h1>} />
    </QueryClientProvider>,
  )
}

describe('design view', () => {
  it.each([
    { what: 'a stored file that is not a drawing', read: () => 'PNG\u0000binary', source: 'File' },
    { what: 'a stored file that cannot be read', read: () => Promise.reject('No such file or directory'), source: 'File' },
    { what: 'a stored file holding a list', read: () => '[1, 2]', source: 'File' },
  ])('$what shows the error at once, read once, with the data source', async ({ read, source }) => {
    vi.spyOn(console, 'error').mockImplementation(() => undefined)
    const bridge = installFakeBridge().on('plugin:fs|read_text_file', read)
    show(itemWith('', PATH))
    expect(await screen.findByText('Error Loading Design')).toBeInTheDocument()
    expect(screen.getByText(`Data source: ${source}`)).toBeInTheDocument()
    expect(screen.getByText(PATH)).toBeInTheDocument()
    // The error panel stands alone, without the item's header.
    expect(screen.queryByText('Board header')).toBeNull()
    await new Promise((resolve) => setTimeout(resolve, 1500))
    expect(bridge.callsTo('plugin:fs|read_text_file')).toEqual([{ path: PATH }])
  })

  it('a drawing kept in the content that does not parse names the content as its source', async () => {
    installFakeBridge()
    show(itemWith('{"elements": [', null))
    expect(await screen.findByText('Error Loading Design')).toBeInTheDocument()
    expect(screen.getByText('Data source: Content')).toBeInTheDocument()
  })

  it.each([
    { what: 'no file and no content', content: '', file: null, answer: '' },
    { what: 'a stored file holding an empty object', content: '', file: PATH, answer: '{}' },
  ])('$what shows the empty design under the header', async ({ content, file, answer }) => {
    installFakeBridge().answer('plugin:fs|read_text_file', answer)
    show(itemWith(content, file))
    expect(await screen.findByText('No design content available')).toBeInTheDocument()
    expect(screen.getByText('This design appears to be empty')).toBeInTheDocument()
    expect(screen.getByText('Board header')).toBeInTheDocument()
  })

  it('shows a skeleton under the header while the file is read', async () => {
    installFakeBridge().on('plugin:fs|read_text_file', () => new Promise(() => undefined))
    show(itemWith('', PATH))
    expect(screen.getByText('Board header')).toBeInTheDocument()
    await waitFor(() => expect(document.querySelector('[data-slot=skeleton]')).not.toBeNull())
    expect(screen.queryByText('Error Loading Design')).toBeNull()
  })
})
