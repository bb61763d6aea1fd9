import { create } from 'zustand'
import { onAccountEnd } from '@/lib/account-reset'

export type ModalName = 'CreateProject' | 'ManageProjects' | 'ConfirmAction' | 'Settings'

export interface ModalEntry {
  name: ModalName | string
  props?: Record<string, unknown>
  id: string
}

interface ModalState {
  modals: ModalEntry[]
  open: (modal: { name: ModalName | string; props?: Record<string, unknown>; id?: string }) => void
  close: () => void
  closeById: (id: string) => void
  closeAll: () => void
  isOpen: (name: ModalName | string) => boolean
}

export const modalId = (name: string) => `${name}-${Date.now()}`

export const useModalStore = create<ModalState>()((set, get) => ({
  modals: [],
  open: ({ name, props, id }) => set((s) => ({ modals: [...s.modals, { name, props, id: id ?? modalId(name) }] })),
  close: () => set((s) => ({ modals: s.modals.slice(0, -1) })),
  closeById: (id) => set((s) => ({ modals: s.modals.filter((m) => m.id !== id) })),
  closeAll: () => set({ modals: [] }),
  isOpen: (name) => get().modals.some((m) => m.name === name),
}))

// A project modal left open would act on the next account's data.
onAccountEnd(() => useModalStore.getState().closeAll())
