import { beforeAll, describe, expect, it, vi } from 'vitest'
import { screen, waitFor } from '@testing-library/react'
import userEvent from '@testing-library/user-event'
import { signedInBridge, testUser } from '@/testing/fake-bridge'
import { currentLocation, renderApp } from '@/testing/render'

// The lazily loaded pages are transformed on first import, which takes
// seconds on a busy machine: load them before the first test waits.
beforeAll(async () => {
  await import('./components/openapi-pages')
}, 60000)

const ID = '0190c9a4-1b2c-7d3e-8f40-123456789abc'
const SPEC = 'openapi: 3.0.3\ninfo:\n  title: Pets\n  version: "1"\npaths: {}\n'

const stored = {
  id: ID, userId: testUser.sub, projectId: null, projectName: null, knowledgeItemType: 'openapi', title: 'Pets',
  description: 'The pet API', tags: ['api'], createdAt: 1, updatedAt: 1, isFavourite: false, content: SPEC, language: null,
  url: null, format: 'yaml', sourceUrl: '', version: '3.0.3', specification: null,
}

async function retitle(title: string) {
  const field = await screen.findByLabelText('Title *')
  await userEvent.clear(field)
  field.focus()
  await userEvent.paste(title)
}

describe('OpenAPI form pages', () => {
  it.each([
    {
      page: 'create',
      route: '/items/openapi/create',
      fill: async () => {
        await retitle('Pets')
        screen.getByLabelText('OpenAPI Specification *').focus()
        await userEvent.paste(SPEC)
      },
      button: 'Save OpenAPI Specification',
      command: 'create_knowledge_item',
      toast: 'OpenAPI specification created successfully!',
    },
    {
      page: 'edit',
      route: `/items/openapi/${ID}/edit`,
      fill: () => retitle('Pets v2'),
      button: 'Update OpenAPI Specification',
      command: 'update_knowledge_item',
      toast: 'OpenAPI specification updated successfully!',
    },
  ])('the $page page sends $command once, says so and returns to the list', async ({ route, fill, button, command, toast }) => {
    const bridge = signedInBridge()
      .answer('get_knowledge_item_with_file', { knowledgeItem: stored, file: null })
      .answer('create_knowledge_item', stored)
      .answer('update_knowledge_item', null)
    renderApp({ route })
    await fill()
    const submit = screen.getByRole('button', { name: button })
    await waitFor(() => expect(submit).toBeEnabled())
    await userEvent.click(submit)
    await waitFor(() => expect(currentLocation()).toBe('/items/openapi'))
    expect(await screen.findByText(toast)).toBeInTheDocument()
    const other = command === 'create_knowledge_item' ? 'update_knowledge_item' : 'create_knowledge_item'
    expect(bridge.callsTo(other)).toEqual([])
    const [call] = bridge.callsTo(command) as Array<{ request: Record<string, unknown> }>
    expect(call.request).toMatchObject(
      command === 'update_knowledge_item'
        ? { userId: testUser.sub, id: ID, title: 'Pets v2', content: SPEC, tags: ['api'] }
        : { userId: testUser.sub, knowledgeItemType: 'openapi', title: 'Pets', content: SPEC, format: 'yaml' },
    )
  })

  it.each([
    ['create', '/items/openapi/create', 'create_knowledge_item', 'Failed to create OpenAPI specification'],
    ['edit', `/items/openapi/${ID}/edit`, 'update_knowledge_item', 'Failed to update OpenAPI specification'],
  ])('a failed save on the %s page says so and keeps what was typed', async (_, route, command, failure) => {
    vi.spyOn(console, 'error').mockImplementation(() => undefined)
    signedInBridge().answer('get_knowledge_item_with_file', { knowledgeItem: stored, file: null }).reject(command, 'Failed to save KnowledgeItem.')
    renderApp({ route })
    await retitle('Kept')
    if (command === 'create_knowledge_item') {
      screen.getByLabelText('OpenAPI Specification *').focus()
      await userEvent.paste(SPEC)
    }
    const submit = screen.getByRole('button', { name: /OpenAPI Specification$/ })
    await waitFor(() => expect(submit).toBeEnabled())
    await userEvent.click(submit)
    expect(await screen.findByText(failure)).toBeInTheDocument()
    expect(screen.getByLabelText('Title *')).toHaveValue('Kept')
    expect(currentLocation()).toBe(route)
  })
})

describe('OpenAPI upload tab', () => {
  const JSON_SPEC = JSON.stringify({ openapi: '3.1.0', info: { title: 'Uploaded Pets', version: '2' }, paths: {} })

  async function openUploadTab() {
    signedInBridge()
    renderApp({ route: '/items/openapi/create' })
    await userEvent.click(await screen.findByRole('tab', { name: 'Upload File' }))
    return screen.getByTestId('openapi-file-input') as HTMLInputElement
  }

  it.each([
    // JSON is YAML too: the chosen format stays.
    { name: 'pets.json', text: JSON_SPEC, detected: 'YAML format detected' },
    { name: 'pets.yaml', text: 'openapi: 3.1.0\ninfo:\n  title: Uploaded Pets\n  version: "2"\npaths: {}\n', detected: 'YAML format detected' },
  ])('$name fills the content and the empty title and says which format it read', async ({ name, text, detected }) => {
    const input = await openUploadTab()
    expect(screen.getByText('Click to upload or drag and drop')).toBeInTheDocument()
    await userEvent.upload(input, new File([text], name, { type: 'application/octet-stream' }))
    expect(await screen.findByText('File uploaded successfully')).toBeInTheDocument()
    expect(screen.getByText(detected)).toBeInTheDocument()
    expect(screen.getByLabelText('Title *')).toHaveValue('Uploaded Pets')
    // A new item's version is never empty, so the document's does not replace it.
    expect(screen.getByLabelText('Version *')).toHaveTextContent('3.0.3')
    await userEvent.click(screen.getByRole('tab', { name: 'Paste Specification' }))
    expect(screen.getByLabelText('OpenAPI Specification *')).toHaveValue(text)
  })

  it('keeps a title the user typed', async () => {
    const input = await openUploadTab()
    await retitle('My own title')
    await userEvent.upload(input, new File([JSON_SPEC], 'pets.json'))
    expect(await screen.findByText('File uploaded successfully')).toBeInTheDocument()
    expect(screen.getByLabelText('Title *')).toHaveValue('My own title')
  })

  it('a file that cannot be read shows "Error reading file" and changes nothing', async () => {
    const input = await openUploadTab()
    const unreadable = new File(['x'], 'pets.json')
    unreadable.text = () => Promise.reject(new DOMException('The file could not be read', 'NotReadableError'))
    await userEvent.upload(input, unreadable)
    expect(await screen.findByText('Error reading file')).toBeInTheDocument()
    expect(screen.getByText('Click to upload or drag and drop')).toBeInTheDocument()
    expect(screen.getByLabelText('Title *')).toHaveValue('')
    await userEvent.click(screen.getByRole('tab', { name: 'Paste Specification' }))
    expect(screen.getByLabelText('OpenAPI Specification *')).toHaveValue('')
  })
})
