import * as React from 'react'
import { CommandPalette } from '@/features/command-palette/components/command-palette'
import { CommandProvider } from '@/features/command-palette/components/command-provider'
import { ModalHost } from '@/features/modals/components/modal-host'
import { SignedInLayout } from './routes/signed-in-layout'
import './modals'

/**
 * What only a signed-in user has: the modal host, the command palette with
 * its keys. The sign-in screen draws none of it, so it arrives with the
 * signed-in layout in a chunk of its own.
 */
export function SignedInProviders({ children }: { children: React.ReactNode }) {
  return (
    <ModalHost>
      <CommandProvider>
        {children}
        <CommandPalette />
      </CommandProvider>
    </ModalHost>
  )
}

/** The signed-in area's layout route with its providers. */
export function SignedInArea() {
  return (
    <SignedInProviders>
      <SignedInLayout />
    </SignedInProviders>
  )
}
