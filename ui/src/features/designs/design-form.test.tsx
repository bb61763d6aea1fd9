import { render, screen, waitFor } from '@testing-library/react'
import userEvent from '@testing-library/user-event'
import { afterEach, describe, expect, it, vi } from 'vitest'
import { Toaster, toast } from 'sonner'
import { setBridge } from '@/lib/bridge'
import { installFakeBridge } from '@/testing/fake-bridge'
import { DesignForm } from './components/design-form'

afterEach(() => setBridge(null))

const FILE_1 = '0190a1b2-c3d4-7e5f-8a9b-0c1d2e3f4a5b'
const FILE_2 = '0190a1b2-c3d4-7e5f-8a9b-0c1d2e3f4a5c'

function setup(picks: Array<string | null>, props: Partial<React.ComponentProps<typeof DesignForm>> = {}) {
  const ids = [FILE_1, FILE_2]
  const bridge = installFakeBridge()
    .on('plugin:dialog|open', () => picks.shift() ?? null)
    .on('add_file', () => ids.shift())
    .answer('delete_file', null)
  const onSubmit = vi.fn(async () => undefined)
  const onCancel = vi.fn()
  render(
    <>
      <DesignForm onSubmit={onSubmit} onCancel={onCancel} {...props} />
      <Toaster />
    </>,
  )
  return { bridge, onSubmit, onCancel, user: userEvent.setup() }
}

describe('design form, upload', () => {
  it('accepts Plan.PNG, takes its name as the empty title, and submits the stored file id', async () => {
    const { bridge, onSubmit, user } = setup(['/home/ada/Plan.PNG'])
    await user.click(screen.getByRole('button', { name: /Browse for Design File/ }))
    expect(await screen.findByText(`File ID: ${FILE_1}`)).toBeInTheDocument()
    expect(screen.getByPlaceholderText('Enter a title for your design')).toHaveValue('Plan')
    expect(bridge.callsTo('add_file')).toEqual([{ request: { filePath: '/home/ada/Plan.PNG', originalName: 'Plan.PNG' } }])
    expect(bridge.callsTo('plugin:dialog|open')[0]).toEqual({
      options: {
        title: 'Select Design File',
        multiple: false,
        filters: [
          { name: 'Design Files', extensions: ['excalidraw', 'svg', 'png', 'jpg', 'pdf', 'puml', 'plantuml', 'fig', 'other'] },
          { name: 'All Files', extensions: ['*'] },
        ],
      },
    })
    await user.click(screen.getByRole('button', { name: 'Create Design' }))
    await waitFor(() => expect(onSubmit).toHaveBeenCalledWith({ title: 'Plan', description: '', tags: [], fileId: FILE_1 }))
    expect(await screen.findByText('Design created successfully!')).toBeInTheDocument()
  })

  it('refuses notes.txt before anything is stored, and a cancelled dialog does nothing', async () => {
    const { bridge, user } = setup([null, '/tmp/notes.txt'])
    await user.click(screen.getByRole('button', { name: /Browse for Design File/ }))
    expect(screen.queryByRole('alert')).toBeNull()
    await user.click(screen.getByRole('button', { name: /Browse for Design File/ }))
    expect(
      await screen.findByText('Unsupported file format. Supported formats: excalidraw, svg, png, jpg, pdf, puml, plantuml, fig, other'),
    ).toBeInTheDocument()
    expect(bridge.callsTo('add_file')).toEqual([])
  })

  it('removes a file it stored when the file is replaced or the form cancelled', async () => {
    const { bridge, onCancel, user } = setup(['/tmp/other', '/tmp/b.svg'])
    await user.click(screen.getByRole('button', { name: /Browse for Design File/ }))
    await screen.findByText(`File ID: ${FILE_1}`)
    await user.click(screen.getByRole('button', { name: 'Replace file' }))
    await waitFor(() => expect(bridge.callsTo('delete_file')).toEqual([{ fileId: FILE_1 }]))
    await user.click(screen.getByRole('button', { name: /Browse for Design File/ }))
    await screen.findByText(`File ID: ${FILE_2}`)
    await user.click(screen.getByRole('button', { name: 'Cancel' }))
    await waitFor(() => expect(bridge.callsTo('delete_file')).toEqual([{ fileId: FILE_1 }, { fileId: FILE_2 }]))
    expect(onCancel).toHaveBeenCalled()
  })

  it('reports a failed submit and keeps what was typed', async () => {
    const onSubmit = vi.fn(async () => Promise.reject('Failed to create knowledge item'))
    const { bridge, user } = setup(['/tmp/a.excalidraw'], { onSubmit })
    await user.click(screen.getByRole('button', { name: /Browse for Design File/ }))
    await screen.findByText(`File ID: ${FILE_1}`)
    await user.click(screen.getByRole('button', { name: 'Create Design' }))
    expect(await screen.findByText('Failed to create design')).toBeInTheDocument()
    expect(screen.getByPlaceholderText('Enter a title for your design')).toHaveValue('a')
    expect(bridge.callsTo('delete_file')).toEqual([])
  })

  it('says nothing when the page ignored the submit', async () => {
    const onSubmit = vi.fn(async () => false)
    const success = vi.spyOn(toast, 'success')
    const { user } = setup(['/tmp/a.excalidraw'], { onSubmit })
    await user.click(screen.getByRole('button', { name: /Browse for Design File/ }))
    await screen.findByText(`File ID: ${FILE_1}`)
    await user.click(screen.getByRole('button', { name: 'Create Design' }))
    await waitFor(() => expect(onSubmit).toHaveBeenCalled())
    expect(success).not.toHaveBeenCalled()
  })
})

describe('design form, drawing', () => {
  it('proposes a file name from the title, writes the drawing there and stores it', async () => {
    const bridge = installFakeBridge()
      .answer('plugin:dialog|save', '/home/ada/Plan_A_1.excalidraw')
      .answer('plugin:fs|write_text_file', null)
      .answer('add_file', FILE_1)
    const user = userEvent.setup()
    render(<DesignForm source="excalidraw" excalidrawData='{"type":"excalidraw"}' onSubmit={async () => undefined} />)
    await user.type(screen.getByPlaceholderText('Enter a title for your design'), 'Plan A.1')
    await user.click(screen.getByRole('button', { name: /Save Excalidraw Design/ }))
    expect(await screen.findByText(`File ID: ${FILE_1}`)).toBeInTheDocument()
    expect(screen.getByText('/home/ada/Plan_A_1.excalidraw')).toBeInTheDocument()
    expect(bridge.callsTo('plugin:dialog|save')[0]).toEqual({
      options: {
        title: 'Save Excalidraw Design',
        defaultPath: 'Plan_A_1.excalidraw',
        filters: [
          { name: 'Excalidraw Files', extensions: ['excalidraw'] },
          { name: 'JSON Files', extensions: ['json'] },
        ],
      },
    })
    expect(bridge.callsTo('plugin:fs|write_text_file')).toEqual([{ path: '/home/ada/Plan_A_1.excalidraw', contents: '{"type":"excalidraw"}' }])
    expect(screen.queryByRole('button', { name: 'Replace file' })).toBeNull()
  })

  it('shows the failure of the write and stores nothing', async () => {
    const bridge = installFakeBridge()
      .answer('plugin:dialog|save', '/root/x.excalidraw')
      .reject('plugin:fs|write_text_file', 'forbidden path: /root/x.excalidraw')
      .answer('add_file', FILE_1)
    const user = userEvent.setup()
    render(<DesignForm source="excalidraw" excalidrawData="{}" onSubmit={async () => undefined} />)
    await user.click(screen.getByRole('button', { name: /Save Excalidraw Design/ }))
    expect(await screen.findByText('Failed to save Excalidraw file. Please try again.')).toBeInTheDocument()
    expect(bridge.callsTo('add_file')).toEqual([])
  })

  it('drops the stored file when the drawing is kept again with changes, and saves the new drawing to the same place', async () => {
    const paths = ['/home/ada/board.excalidraw', '/home/ada/board.excalidraw']
    const ids = [FILE_1, FILE_2]
    const bridge = installFakeBridge()
      .on('plugin:dialog|save', () => paths.shift() ?? null)
      .answer('plugin:fs|write_text_file', null)
      .on('add_file', () => ids.shift())
      .answer('delete_file', null)
    const onSubmit = vi.fn(async () => undefined)
    const user = userEvent.setup()
    const form = (drawing: string) => <DesignForm source="excalidraw" excalidrawData={drawing} onSubmit={onSubmit} />
    const view = render(form('{"elements":[1]}'))
    await user.type(screen.getByPlaceholderText('Enter a title for your design'), 'Board')
    await user.click(screen.getByRole('button', { name: /Save Excalidraw Design/ }))
    expect(await screen.findByText(`File ID: ${FILE_1}`)).toBeInTheDocument()

    // The same drawing kept again leaves the stored file alone.
    view.rerender(form('{"elements":[1]}'))
    expect(screen.getByText(`File ID: ${FILE_1}`)).toBeInTheDocument()

    view.rerender(form('{"elements":[1,2]}'))
    expect(await screen.findByText('The drawing changed after it was saved to a file. Save it again to file the new drawing.')).toBeInTheDocument()
    expect(screen.queryByText(`File ID: ${FILE_1}`)).toBeNull()
    await waitFor(() => expect(bridge.callsTo('delete_file')).toEqual([{ fileId: FILE_1 }]))
    expect(screen.getByRole('button', { name: 'Create Design' })).toBeDisabled()

    await user.click(screen.getByRole('button', { name: /Save Excalidraw Design/ }))
    expect(await screen.findByText(`File ID: ${FILE_2}`)).toBeInTheDocument()
    expect(bridge.callsTo('plugin:dialog|save')[1]).toMatchObject({ options: { defaultPath: '/home/ada/board.excalidraw' } })
    expect(bridge.callsTo('plugin:fs|write_text_file')[1]).toEqual({ path: '/home/ada/board.excalidraw', contents: '{"elements":[1,2]}' })
    await user.click(screen.getByRole('button', { name: 'Create Design' }))
    await waitFor(() => expect(onSubmit).toHaveBeenCalledWith(expect.objectContaining({ title: 'Board', fileId: FILE_2 })))
    expect(bridge.callsTo('delete_file')).toEqual([{ fileId: FILE_1 }])
  })

  it('cannot save without a drawing and says how to make one', () => {
    installFakeBridge()
    render(<DesignForm source="excalidraw" onSubmit={async () => undefined} />)
    expect(screen.getByRole('button', { name: /Save Excalidraw Design/ })).toBeDisabled()
    expect(screen.getByText('Create your design using the Excalidraw canvas above, then save it here.')).toBeInTheDocument()
  })
})

describe('design form, edit', () => {
  it('starts from the stored file and enables Update only after a change', async () => {
    installFakeBridge()
    const user = userEvent.setup()
    render(
      <DesignForm mode="edit" initialValues={{ title: 'Board', fileId: FILE_1 }} onSubmit={async () => undefined} onCancel={() => undefined} />,
    )
    expect(screen.getByText('Previously uploaded file')).toBeInTheDocument()
    await waitFor(() => expect(screen.getByRole('button', { name: 'Update Design' })).toBeDisabled())
    await user.type(screen.getByPlaceholderText('Enter a title for your design'), ' 2')
    await waitFor(() => expect(screen.getByRole('button', { name: 'Update Design' })).toBeEnabled())
  })
})
