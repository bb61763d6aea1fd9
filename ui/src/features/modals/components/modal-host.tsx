import * as React from 'react'
import { useModalStore } from '@/stores/modal-store'

type ModalComponent = React.ComponentType<Record<string, unknown>>

// The project modals register themselves here when their screens arrive;
// "ConfirmAction" and "Settings" draw nothing in this version.
// A map, so a name such as "toString" or "constructor" finds nothing.
const registry = new Map<string, ModalComponent | null>([
  ['ConfirmAction', null],
  ['Settings', null],
])

export function registerModal(name: string, component: ModalComponent | null): void {
  registry.set(name, component)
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
        if (!registry.has(modal.name)) {
          console.warn(`Modal component for "${modal.name}" not found`)
          return null
        }
        const Component = registry.get(modal.name)
        // A modal may load on first use; nothing shows until it has.
        return Component ? (
          <React.Suspense key={modal.id} fallback={null}>
            <Component {...(modal.props ?? {})} />
          </React.Suspense>
        ) : null
      })}
    </>
  )
}
