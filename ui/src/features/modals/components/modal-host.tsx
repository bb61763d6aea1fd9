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
  const close = useModalStore((s) => s.close)
  const closeAll = useModalStore((s) => s.closeAll)
  const anyOpen = modals.length > 0

  // Escape closes the topmost layer only. A layer that handled the key (a
  // confirmation or an open select inside a modal, or the modal's own dialog,
  // which may first ask about unsaved changes) has marked it handled; closing
  // modals under it as well would drop what the user typed there.
  React.useEffect(() => {
    if (!anyOpen) return
    const onKeyDown = (event: KeyboardEvent) => {
      if (event.key === 'Escape' && !event.defaultPrevented) close()
    }
    window.addEventListener('keydown', onKeyDown)
    return () => window.removeEventListener('keydown', onKeyDown)
  }, [anyOpen, close])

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
