import { describe, expect, it, vi } from 'vitest'
import { fireEvent, render, screen, waitFor } from '@testing-library/react'
import { installFakeBridge } from '@/testing/fake-bridge'
import { ItemActions } from './item-actions'

describe('ItemActions copy', () => {
  it('shows the icon alone until a copy succeeds, then "Copied!" in words until it resets', async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true })
    try {
      const bridge = installFakeBridge().answer('plugin:clipboard-manager|write_text', null)
      render(<ItemActions isStarred={false} contentToCopy="print(42)" onStarToggle={() => undefined} onEdit={() => undefined} onDelete={async () => undefined} />)
      const idle = screen.getByRole('button', { name: 'Copy content' })
      expect(idle.textContent).toBe('')
      // a square icon button (size-9) is too small for words
      const square = (button: HTMLElement) => button.className.split(' ').includes('size-9')
      expect(square(idle)).toBe(true)

      fireEvent.click(idle)
      const copied = await screen.findByRole('button', { name: 'Copied!' })
      expect(copied).toHaveTextContent('Copied!')
      expect(copied).toBeDisabled()
      expect(square(copied)).toBe(false)
      expect(bridge.callsTo('plugin:clipboard-manager|write_text')).toEqual([{ text: 'print(42)' }])

      vi.advanceTimersByTime(2000)
      await waitFor(() => expect(screen.getByRole('button', { name: 'Copy content' })).toBeEnabled())
      expect(screen.getByRole('button', { name: 'Copy content' }).textContent).toBe('')
    } finally {
      vi.useRealTimers()
    }
  })
})
