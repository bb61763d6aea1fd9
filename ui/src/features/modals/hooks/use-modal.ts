import { modalId, useModalStore } from '@/stores/modal-store'

export function useModal() {
  const { open, close, closeAll, isOpen } = useModalStore()
  return {
    openCreateProjectModal: () => open({ name: 'CreateProject', id: modalId('CreateProject') }),
    openManageProjectsModal: () => open({ name: 'ManageProjects', id: modalId('ManageProjects') }),
    openConfirmActionModal: (props: Record<string, unknown>) =>
      open({ name: 'ConfirmAction', props, id: modalId('ConfirmAction') }),
    openSettingsModal: () => open({ name: 'Settings', id: modalId('Settings') }),
    open,
    close,
    closeAll,
    isOpen,
  }
}
