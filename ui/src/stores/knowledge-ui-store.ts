import { create } from 'zustand'
import { onAccountEnd } from '@/lib/account-reset'
import type { KnowledgeItem, KnowledgeItemType } from '@/types/knowledge-item'

export type ContextTab = 'ai-assistant' | 'history' | 'activity'

interface KnowledgeUiState {
  activeKnowledgeItemType: KnowledgeItemType | null
  selectedKnowledgeItem: KnowledgeItem | null
  isContextSidebarCollapsed: boolean
  activeContextTab: ContextTab
  setActiveknowledgeItemType: (kind: KnowledgeItemType | null) => void
  setSelectedKnowledgeItem: (item: KnowledgeItem | null) => void
  setContextSidebarCollapsed: (collapsed: boolean) => void
  setActiveContextTab: (tab: ContextTab) => void
}

const initial = {
  activeKnowledgeItemType: null,
  selectedKnowledgeItem: null,
  isContextSidebarCollapsed: true,
  activeContextTab: 'ai-assistant',
} satisfies Partial<KnowledgeUiState>

export const useKnowledgeUiStore = create<KnowledgeUiState>()((set) => ({
  ...initial,
  setActiveknowledgeItemType: (kind) => set({ activeKnowledgeItemType: kind }),
  setSelectedKnowledgeItem: (item) => set({ selectedKnowledgeItem: item }),
  setContextSidebarCollapsed: (collapsed) => set({ isContextSidebarCollapsed: collapsed }),
  setActiveContextTab: (tab) => set({ activeContextTab: tab }),
}))

// The selected item and the chosen kind belong to the account that chose them.
onAccountEnd(() => useKnowledgeUiStore.setState(initial))
