import * as React from 'react'
import { Check, Copy } from 'lucide-react'
import { toast } from 'sonner'
import type { VariantProps } from 'class-variance-authority'
import { cn } from '@/lib/utils'
import { writeClipboardText } from '@/lib/platform'
import { Button, type buttonVariants } from '@/components/ui/button'

export interface CopyButtonProps {
  textToCopy: string | null | undefined
  className?: string
  variant?: VariantProps<typeof buttonVariants>['variant']
  size?: VariantProps<typeof buttonVariants>['size']
  defaultIcon?: React.ReactNode
  successIcon?: React.ReactNode
  defaultText?: string
  successText?: string
  /** How long the success look stays, in milliseconds. */
  resetDelay?: number
  disabled?: boolean
  /** Accessible name when the button shows an icon alone. */
  label?: string
}

/**
 * Copies text through the system clipboard. The success look follows a
 * successful write only; a failure (nothing to copy, or the clipboard refused)
 * is shown as a toast and the button keeps its look.
 */
export function CopyButton({
  textToCopy,
  className = '',
  variant = 'outline',
  size = 'default',
  defaultIcon = <Copy />,
  successIcon = <Check className="text-green-500" />,
  defaultText = 'Copy',
  successText = 'Copied!',
  resetDelay = 2000,
  disabled = false,
  label = 'Copy',
}: CopyButtonProps) {
  const [copied, setCopied] = React.useState(false)
  React.useEffect(() => {
    if (!copied) return
    const timer = setTimeout(() => setCopied(false), resetDelay)
    return () => clearTimeout(timer)
  }, [copied, resetDelay])

  const copy = async () => {
    try {
      if (!textToCopy) throw new Error('There is nothing to copy')
      await writeClipboardText(textToCopy)
      setCopied(true)
    } catch (error) {
      console.error('Failed to copy:', error)
      toast.error(`Failed to copy: ${error instanceof Error ? error.message : String(error)}`)
    }
  }

  const text = copied ? successText : defaultText
  return (
    <Button
      type="button"
      variant={variant}
      // An icon-sized button widens while it shows words ("Copied!").
      size={size === 'icon' && text ? 'default' : size}
      className={className}
      disabled={disabled || copied}
      aria-label={text ? undefined : label}
      data-copied={copied}
      onClick={copy}
    >
      <span className="relative inline-flex size-4 items-center justify-center">
        <span className={cn('absolute inset-0 flex items-center justify-center transition-all duration-200', copied ? 'scale-50 opacity-0' : 'scale-100 opacity-100')}>
          {defaultIcon}
        </span>
        <span className={cn('absolute inset-0 flex items-center justify-center transition-all duration-200', copied ? 'scale-100 opacity-100' : 'scale-50 opacity-0')}>
          {successIcon}
        </span>
      </span>
      {text}
    </Button>
  )
}
