import type * as React from 'react'
import { Loader2 } from 'lucide-react'
import { Button } from '@/components/ui/button'
import { cn } from '@/lib/utils'

export interface FormFooterProps {
  /** The submit button's words. */
  submitText: React.ReactNode
  /** True while the submit is being saved: the button shows the spinner and `busyText`. */
  pending: boolean
  /** Beside the spinner while saving; without it the spinner stands alone, named "Saving". */
  busyText?: string
  canSubmit: boolean
  /** No Cancel button without it. */
  onCancel?: () => void
  cancelDisabled?: boolean
  className?: string
}

/** Cancel and submit at the foot of a form. */
export function FormFooter({ submitText, pending, busyText, canSubmit, onCancel, cancelDisabled, className }: FormFooterProps) {
  return (
    <div data-slot="form-footer" className={cn('flex items-center justify-end gap-2', className)}>
      {onCancel && (
        <Button type="button" variant="outline" disabled={cancelDisabled} onClick={onCancel}>
          Cancel
        </Button>
      )}
      <Button type="submit" disabled={!canSubmit}>
        {pending ? (
          <>
            <Loader2 className="animate-spin" aria-label={busyText ? undefined : 'Saving'} />
            {busyText}
          </>
        ) : (
          submitText
        )}
      </Button>
    </div>
  )
}
