import { InlineMessage } from '@/components/ui/inline-message'

const reasonOf = (error: unknown) => (error instanceof Error ? error.message : String(error))

/**
 * Says that reading something again failed while what was read before stays
 * on screen: a failed refresh must not take away a view, a list or a form
 * the user is working in.
 */
export function RefreshFailed({ subject, error, className }: { subject: string; error: unknown; className?: string }) {
  return (
    <InlineMessage
      type="error"
      className={className}
      message={`Could not refresh ${subject}: ${reasonOf(error)}. Showing it as last loaded.`}
    />
  )
}
