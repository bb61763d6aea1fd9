import * as React from 'react'
import { Loader2, Trash2 } from 'lucide-react'
import { cn } from '@/lib/utils'
import { Button } from '@/components/ui/button'
import { InlineMessage } from '@/components/ui/inline-message'
import {
  AlertDialog,
  AlertDialogCancel,
  AlertDialogContent,
  AlertDialogDescription,
  AlertDialogFooter,
  AlertDialogHeader,
  AlertDialogTitle,
  AlertDialogTrigger,
} from '@/components/ui/alert-dialog'

export interface DeleteConfirmationProps {
  /** What is deleted, in lower case as it reads in a sentence ("code snippet"). */
  entityName: string
  /** The title of the thing deleted, quoted in the dialog when given. */
  entityTitle?: string | null
  /** Does the deletion; the dialog stays open and shows the error when it rejects. */
  onConfirm: () => Promise<unknown> | unknown
  /** The element that opens the dialog; by default a small destructive button. Null for none (use `open`). */
  trigger?: React.ReactElement | null
  /** "button" (default) or any other value for a menu-row look of the default trigger. */
  variant?: string
  className?: string
  /** Optional control of the dialog from outside (for opening it from a menu). */
  open?: boolean
  onOpenChange?: (open: boolean) => void
}

/**
 * Asks before anything is deleted. Delete waits for `onConfirm`; a failure
 * keeps the dialog open with the reason, so the user can try again or cancel.
 */
export function DeleteConfirmation({
  entityName,
  entityTitle,
  onConfirm,
  trigger,
  variant = 'button',
  className,
  open: controlledOpen,
  onOpenChange,
}: DeleteConfirmationProps) {
  const [ownOpen, setOwnOpen] = React.useState(false)
  const [busy, setBusy] = React.useState(false)
  const [error, setError] = React.useState<string | null>(null)
  const open = controlledOpen ?? ownOpen
  const setOpen = (next: boolean) => {
    if (busy) return
    if (next) setError(null)
    setOwnOpen(next)
    onOpenChange?.(next)
  }

  const confirm = async (event: React.MouseEvent) => {
    event.preventDefault()
    setBusy(true)
    setError(null)
    try {
      await onConfirm()
      setBusy(false)
      setOwnOpen(false)
      onOpenChange?.(false)
    } catch (reason) {
      setBusy(false)
      setError(`Failed to delete ${entityName}: ${reason instanceof Error ? reason.message : String(reason)}`)
    }
  }

  const quoted = entityTitle ? `"${entityTitle}"` : null
  const defaultTrigger =
    variant === 'button' ? (
      <Button variant="destructive" size="sm" className={className}>
        <Trash2 />
        {`Delete ${entityName}`}
      </Button>
    ) : (
      <button
        type="button"
        className={cn('flex w-full items-center gap-2 rounded-sm px-2 py-1.5 text-sm text-destructive hover:bg-destructive/10', className)}
      >
        <Trash2 className="size-4" />
        Delete
      </button>
    )

  return (
    <AlertDialog open={open} onOpenChange={setOpen}>
      {trigger !== null && <AlertDialogTrigger asChild>{trigger ?? defaultTrigger}</AlertDialogTrigger>}
      <AlertDialogContent>
        <AlertDialogHeader>
          <AlertDialogTitle>{`Delete ${quoted ?? entityName}`}</AlertDialogTitle>
          <AlertDialogDescription>
            {`This action cannot be undone. This will permanently delete the ${entityName}${quoted ? ` ${quoted}` : ''} and remove it from your knowledge base.`}
          </AlertDialogDescription>
        </AlertDialogHeader>
        <InlineMessage type="error" message={error} />
        <AlertDialogFooter>
          <AlertDialogCancel disabled={busy}>Cancel</AlertDialogCancel>
          <Button variant="destructive" disabled={busy} onClick={confirm}>
            {busy && <Loader2 className="animate-spin" />}
            Delete
          </Button>
        </AlertDialogFooter>
      </AlertDialogContent>
    </AlertDialog>
  )
}
