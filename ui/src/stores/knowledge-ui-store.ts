import { create } from 'zustand'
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

export const useKnowledgeUiStore = create<KnowledgeUiState>()((set) => ({
  activeKnowledgeItemType: null,
  selectedKnowledgeItem: null,
  isContextSidebarCollapsed: true,
  activeContextTab: 'ai-assistant',
  setActiveknowledgeItemType: (kind) => set({ activeKnowledgeItemType: kind }),
  setSelectedKnowledgeItem: (item) => set({ selectedKnowledgeItem: item }),
  setContextSidebarCollapsed: (collapsed) => set({ isContextSidebarCollapsed: collapsed }),
  setActiveContextTab: (tab) => set({ activeContextTab: tab }),
}))
