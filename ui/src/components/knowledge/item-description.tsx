import * as React from 'react'
import { Button } from '@/components/ui/button'

export const DESCRIPTION_CUT = 120

/** The description's short form: up to 120 characters as they are, longer ones cut with "...". */
export function shortDescription(text: string): { text: string; cut: boolean } {
  if (text.length <= DESCRIPTION_CUT) return { text, cut: false }
  return { text: `${text.slice(0, DESCRIPTION_CUT)}...`, cut: true }
}

/** An item's description under its header, with "Show more" for long ones. */
export function ItemDescription({ description }: { description: string | null | undefined }) {
  const [expanded, setExpanded] = React.useState(false)
  if (!description) return null
  const short = shortDescription(description)
  return (
    <p data-slot="item-description" className="text-sm whitespace-pre-wrap text-muted-foreground">
      {expanded || !short.cut ? description : short.text}
      {short.cut && (
        <Button variant="link" size="sm" className="ml-1 h-auto p-0" onClick={() => setExpanded((v) => !v)}>
          {expanded ? 'Show less' : 'Show more'}
        </Button>
      )}
    </p>
  )
}
