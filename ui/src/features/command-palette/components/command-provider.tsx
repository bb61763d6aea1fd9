import * as React from 'react'
import { useNavigate } from 'react-router'
import { createPath } from '@/config/paths'
import type { KnowledgeItemType } from '@/types/knowledge-item'
import { CommandContext, type CommandPaletteValue } from '../hooks/command-context'
import { usePaletteShortcuts } from '../hooks/use-palette-shortcuts'

export function CommandProvider({ children }: { children: React.ReactNode }) {
  const [isOpen, setIsOpen] = React.useState(false)
  const navigate = useNavigate()
  const isMac = typeof navigator !== 'undefined' && navigator.userAgent.includes('Mac')

  const toggleOpen = React.useCallback(() => setIsOpen((open) => !open), [])
  const close = React.useCallback(() => setIsOpen(false), [])
  const openCreate = React.useCallback((kind: KnowledgeItemType) => navigate(createPath(kind)), [navigate])
  const navigateToCreate = React.useCallback(
    (kind?: KnowledgeItemType) => {
      if (kind) openCreate(kind)
      else setIsOpen(true)
    },
    [openCreate],
  )

  usePaletteShortcuts({ isOpen, toggleOpen, close, openCreate })

  const value = React.useMemo<CommandPaletteValue>(
    () => ({ isOpen, setIsOpen, toggleOpen, isMac, navigateToCreate }),
    [isOpen, toggleOpen, isMac, navigateToCreate],
  )
  return <CommandContext.Provider value={value}>{children}</CommandContext.Provider>
}
