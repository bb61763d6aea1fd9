import { cn } from '@/lib/utils'
import { getKnowledgeItemKind, getKnowledgeItemTypeLabel } from '@/config/knowledge-item-kinds'
import type { KnowledgeItemType } from '@/types/knowledge-item'

// The label lookup is the table's own; kept here too for the screens that
// import it beside the icon.
export { getKnowledgeItemTypeLabel }

export interface KnowledgeItemTypeIconProps {
  type: KnowledgeItemType | string | null | undefined
  isActive?: boolean
  showBackground?: boolean
  size?: number
  className?: string
}

export function KnowledgeItemTypeIcon({ type, isActive = false, showBackground = false, size = 16, className }: KnowledgeItemTypeIconProps) {
  if (!type) throw new Error('Type is required')
  const kind = getKnowledgeItemKind(type)
  const Icon = kind.icon
  return (
    <span
      data-kind={type}
      className={cn(
        'inline-flex shrink-0 items-center justify-center rounded-md border border-transparent transition-colors',
        (isActive || showBackground) && kind.colors.bg,
        isActive && kind.colors.border,
        className,
      )}
      style={{ width: size, height: size, padding: Math.max(4, size / 4) }}
    >
      <Icon className={kind.colors.text} style={{ width: size * 0.6, height: size * 0.6, flexShrink: 0 }} aria-hidden="true" />
    </span>
  )
}
