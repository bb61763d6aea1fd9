import * as React from 'react'
import type { KnowledgeItemType } from '@/types/knowledge-item'

export interface CommandPaletteValue {
  isOpen: boolean
  setIsOpen: (open: boolean) => void
  toggleOpen: () => void
  isMac: boolean
  navigateToCreate: (kind?: KnowledgeItemType) => void
}

export const CommandContext = React.createContext<CommandPaletteValue | null>(null)

export function useCommandPalette(): CommandPaletteValue {
  const context = React.useContext(CommandContext)
  if (!context) throw new Error('useCommandPalette must be used within a CommandProvider')
  return context
}
