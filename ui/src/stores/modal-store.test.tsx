import { render } from '@testing-library/react'
import userEvent from '@testing-library/user-event'
import { afterEach, describe, expect, it, vi } from 'vitest'
import { ModalHost } from '@/features/modals/components/modal-host'
import { useModalStore } from './modal-store'

describe('modal store and host', () => {
  afterEach(() => useModalStore.getState().closeAll())

  it('ids are the name and the time; closeById closes every modal with that id', () => {
    vi.spyOn(Date, 'now').mockReturnValue(1700000000000)
    const store = useModalStore.getState()
    store.open({ name: 'CreateProject' })
    store.open({ name: 'CreateProject' })
    store.open({ name: 'Settings' })
    const ids = useModalStore.getState().modals.map((m) => m.id)
    expect(ids).toEqual(['CreateProject-1700000000000', 'CreateProject-1700000000000', 'Settings-1700000000000'])
    expect(useModalStore.getState().isOpen('Settings')).toBe(true)
    useModalStore.getState().closeById('CreateProject-1700000000000')
    expect(useModalStore.getState().modals.map((m) => m.name)).toEqual(['Settings'])
    useModalStore.getState().close()
    expect(useModalStore.getState().modals).toEqual([])
  })

  it('warns about a name without a component, and Escape closes the topmost modal only', async () => {
    const warn = vi.spyOn(console, 'warn')
    render(<ModalHost>content</ModalHost>)
    useModalStore.getState().open({ name: 'Nope', id: 'x' })
    // Names of built-in object members are not modals either.
    useModalStore.getState().open({ name: 'toString', id: 't' })
    useModalStore.getState().open({ name: 'constructor', id: 'c' })
    useModalStore.getState().open({ name: 'ConfirmAction', id: 'y' })
    await vi.waitFor(() => expect(warn).toHaveBeenCalledWith('Modal component for "Nope" not found'))
    expect(warn).toHaveBeenCalledWith('Modal component for "toString" not found')
    expect(warn).toHaveBeenCalledWith('Modal component for "constructor" not found')
    await userEvent.keyboard('{Escape}')
    expect(useModalStore.getState().modals.map((m) => m.id)).toEqual(['x', 't', 'c'])
    // An Escape that a layer inside a modal has handled closes nothing more.
    const handled = new KeyboardEvent('keydown', { key: 'Escape', bubbles: true, cancelable: true })
    handled.preventDefault()
    window.dispatchEvent(handled)
    expect(useModalStore.getState().modals.map((m) => m.id)).toEqual(['x', 't', 'c'])
    await userEvent.keyboard('{Escape}{Escape}{Escape}')
    expect(useModalStore.getState().modals).toEqual([])
  })
})
