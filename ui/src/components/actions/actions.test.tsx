import { describe, expect, it, vi } from 'vitest'
import { act, fireEvent, render, screen, waitFor } from '@testing-library/react'
import { Toaster } from '@/components/ui/sonner'
import { installFakeBridge } from '@/testing/fake-bridge'
import { CopyButton } from './copy-button'
import { DeleteConfirmation } from './delete-confirmation'

describe('CopyButton', () => {
  it('shows "Copied!" only after the clipboard took the text, for resetDelay', async () => {
    const bridge = installFakeBridge().answer('plugin:clipboard-manager|write_text', null)
    render(<CopyButton textToCopy="npm ci" resetDelay={300} />)
    fireEvent.click(screen.getByRole('button', { name: 'Copy' }))
    const button = await screen.findByRole('button', { name: 'Copied!' })
    expect(button).toBeDisabled()
    expect(bridge.callsTo('plugin:clipboard-manager|write_text')).toEqual([{ text: 'npm ci' }])
    await waitFor(() => expect(screen.getByRole('button', { name: 'Copy' })).toBeEnabled())
  })

  it.each([
    ['the clipboard refuses', 'some text', 'Failed to copy: clipboard unavailable'],
    ['there is nothing to copy', null, 'Failed to copy: There is nothing to copy'],
  ])('when %s the button keeps its look and says why', async (_, text, message) => {
    const bridge = installFakeBridge().reject('plugin:clipboard-manager|write_text', 'clipboard unavailable')
    const error = vi.spyOn(console, 'error').mockImplementation(() => undefined)
    render(
      <>
        <Toaster />
        <CopyButton textToCopy={text} />
      </>,
    )
    fireEvent.click(screen.getByRole('button', { name: 'Copy' }))
    expect(await screen.findByText(message)).toBeInTheDocument()
    expect(screen.getByRole('button', { name: 'Copy' })).toBeEnabled()
    expect(screen.queryByText('Copied!')).toBeNull()
    expect(error.mock.calls[0][0]).toBe('Failed to copy:')
    expect(bridge.callsTo('plugin:clipboard-manager|write_text')).toHaveLength(text ? 1 : 0)
  })
})

describe('DeleteConfirmation', () => {
  it('asks with the title quoted, deletes on Delete and closes', async () => {
    const onConfirm = vi.fn().mockResolvedValue(undefined)
    render(<DeleteConfirmation entityName="note" entityTitle="Groceries" onConfirm={onConfirm} />)
    fireEvent.click(screen.getByRole('button', { name: 'Delete note' }))
    expect(await screen.findByText('Delete "Groceries"')).toBeInTheDocument()
    expect(
      screen.getByText('This action cannot be undone. This will permanently delete the note "Groceries" and remove it from your knowledge base.'),
    ).toBeInTheDocument()
    expect(onConfirm).not.toHaveBeenCalled()
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Delete' })))
    expect(onConfirm).toHaveBeenCalledTimes(1)
    await waitFor(() => expect(screen.queryByRole('alertdialog')).toBeNull())
  })

  it('names the entity when there is no title, and keeps the dialog open with the reason on failure', async () => {
    const onConfirm = vi.fn().mockRejectedValue('Failed to delete KnowledgeItem.')
    render(<DeleteConfirmation entityName="link" onConfirm={onConfirm} />)
    fireEvent.click(screen.getByRole('button', { name: 'Delete link' }))
    expect(await screen.findByRole('heading', { name: 'Delete link' })).toBeInTheDocument()
    expect(screen.getByText(/permanently delete the link and remove it/)).toBeInTheDocument()
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Delete' })))
    expect(await screen.findByText('Failed to delete link: Failed to delete KnowledgeItem.')).toBeInTheDocument()
    expect(screen.getByRole('alertdialog')).toBeInTheDocument()
  })

  it('Cancel deletes nothing', async () => {
    const onConfirm = vi.fn()
    render(<DeleteConfirmation entityName="note" onConfirm={onConfirm} />)
    fireEvent.click(screen.getByRole('button', { name: 'Delete note' }))
    fireEvent.click(await screen.findByRole('button', { name: 'Cancel' }))
    await waitFor(() => expect(screen.queryByRole('alertdialog')).toBeNull())
    expect(onConfirm).not.toHaveBeenCalled()
  })
})
