import { useHotkeys } from 'react-hotkeys-hook'
import { knowledgeItemKinds, paletteKinds } from '@/config/knowledge-item-kinds'
import type { KnowledgeItemType } from '@/types/knowledge-item'

/** The palette's create entries in order, from the kinds table. */
export const createShortcuts = paletteKinds.flatMap((kind) => {
  const shortcut = knowledgeItemKinds[kind].shortcut
  return shortcut ? [{ kind, letter: shortcut.letter, label: shortcut.label }] : []
})

/**
 * The palette's keys. None fires while a text field, text area or selection
 * box has the focus (the library's default), except Escape.
 */
export function usePaletteShortcuts({
  isOpen,
  toggleOpen,
  close,
  openCreate,
}: {
  isOpen: boolean
  toggleOpen: () => void
  close: () => void
  openCreate: (kind: KnowledgeItemType) => void
}) {
  // Only the create shortcuts take the key's default action away.
  useHotkeys('mod+k', toggleOpen, [toggleOpen])
  useHotkeys(
    createShortcuts.map(({ letter }) => `mod+shift+${letter.toLowerCase()}`),
    (_event, handler) => {
      const key = handler.keys?.join('') ?? ''
      const entry = createShortcuts.find(({ letter }) => letter.toLowerCase() === key)
      if (entry) openCreate(entry.kind)
    },
    { preventDefault: true },
    [openCreate],
  )
  useHotkeys('escape', close, { enabled: isOpen, enableOnFormTags: true }, [close])
}
