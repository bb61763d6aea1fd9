import { useHotkeys } from 'react-hotkeys-hook'
import { KnowledgeItemType } from '@/types/knowledge-item'

export const createShortcuts = [
  { kind: KnowledgeItemType.CodeSnippet, letter: 'C' },
  { kind: KnowledgeItemType.Documentation, letter: 'D' },
  { kind: KnowledgeItemType.Runbook, letter: 'R' },
  { kind: KnowledgeItemType.Note, letter: 'T' },
  { kind: KnowledgeItemType.Link, letter: 'L' },
  { kind: KnowledgeItemType.Design, letter: 'G' },
  { kind: KnowledgeItemType.OpenApi, letter: 'O' },
] as const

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
