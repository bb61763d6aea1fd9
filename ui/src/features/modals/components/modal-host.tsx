import * as React from 'react'
import { useModalStore } from '@/stores/modal-store'

type ModalComponent = React.ComponentType<Record<string, unknown>>

// The project modals register themselves here when their screens arrive;
// "ConfirmAction" and "Settings" draw nothing in this version.
const registry: Record<string, ModalComponent | null> = {
  ConfirmAction: null,
  Settings: null,
}

export function registerModal(name: string, component: ModalComponent | null): void {
  registry[name] = component
}

export function ModalHost({ children }: { children: React.ReactNode }) {
  const modals = useModalStore((s) => s.modals)
  const closeAll = useModalStore((s) => s.closeAll)
  const anyOpen = modals.length > 0

  React.useEffect(() => {
    if (!anyOpen) return
    const onKeyDown = (event: KeyboardEvent) => {
      if (event.key === 'Escape') closeAll()
    }
    window.addEventListener('keydown', onKeyDown)
    return () => window.removeEventListener('keydown', onKeyDown)
  }, [anyOpen, closeAll])

  React.useEffect(() => () => closeAll(), [closeAll])

  return (
    <>
      {children}
      {modals.map((modal) => {
        if (!(modal.name in registry)) {
          console.warn(`Modal component for "${modal.name}" not found`)
          return null
        }
        const Component = registry[modal.name]
        return Component ? <Component key={modal.id} {...(modal.props ?? {})} /> : null
      })}
    </>
  )
}
