import {
  BookOpen,
  Code2,
  FileCode2,
  GitBranch,
  Layers,
  LayoutDashboard,
  Link2,
  ListChecks,
  StickyNote,
  type LucideIcon,
} from 'lucide-react'
import { cn } from '@/lib/utils'
import { isKnowledgeItemType, type KnowledgeItemType } from '@/types/knowledge-item'

interface KindStyle {
  label: string
  icon: LucideIcon
  text: string
  bg: string
  border: string
}

// Full class names so the style sheet generator sees every one of them.
const kinds: Record<KnowledgeItemType, KindStyle> = {
  codeSnippet: { label: 'Code Snippet', icon: Code2, text: 'text-blue-500', bg: 'bg-blue-500/10', border: 'border-blue-500/40' },
  githubRepo: { label: 'GitHub Repository', icon: GitBranch, text: 'text-gray-500', bg: 'bg-gray-500/10', border: 'border-gray-500/40' },
  documentation: { label: 'Documentation', icon: BookOpen, text: 'text-purple-500', bg: 'bg-purple-500/10', border: 'border-purple-500/40' },
  note: { label: 'Note', icon: StickyNote, text: 'text-yellow-500', bg: 'bg-yellow-500/10', border: 'border-yellow-500/40' },
  link: { label: 'Link', icon: Link2, text: 'text-sky-500', bg: 'bg-sky-500/10', border: 'border-sky-500/40' },
  openapi: { label: 'OpenAPI Specification', icon: FileCode2, text: 'text-emerald-500', bg: 'bg-emerald-500/10', border: 'border-emerald-500/40' },
  design: { label: 'System Design', icon: Layers, text: 'text-rose-500', bg: 'bg-rose-500/10', border: 'border-rose-500/40' },
  runbook: { label: 'Runbook', icon: ListChecks, text: 'text-amber-500', bg: 'bg-amber-500/10', border: 'border-amber-500/40' },
}

export const hubStyle = {
  icon: LayoutDashboard,
  text: 'text-slate-500',
  bg: 'bg-slate-500/10',
  border: 'border-slate-500/40',
}

export function getKnowledgeItemTypeStyle(kind: string): KindStyle {
  if (!isKnowledgeItemType(kind)) throw new Error(`Unknown knowledge item type: ${kind}`)
  return kinds[kind]
}

export function getKnowledgeItemTypeLabel(kind: string): string {
  return getKnowledgeItemTypeStyle(kind).label
}

export interface KnowledgeItemTypeIconProps {
  type: KnowledgeItemType | string | null | undefined
  isActive?: boolean
  showBackground?: boolean
  size?: number
  className?: string
}

export function KnowledgeItemTypeIcon({ type, isActive = false, showBackground = false, size = 16, className }: KnowledgeItemTypeIconProps) {
  if (!type) throw new Error('Type is required')
  const style = getKnowledgeItemTypeStyle(type)
  const Icon = style.icon
  return (
    <span
      data-kind={type}
      className={cn(
        'inline-flex shrink-0 items-center justify-center rounded-md border border-transparent transition-colors',
        (isActive || showBackground) && style.bg,
        isActive && style.border,
        className,
      )}
      style={{ width: size, height: size, padding: Math.max(4, size / 4) }}
    >
      <Icon className={style.text} style={{ width: size * 0.6, height: size * 0.6, flexShrink: 0 }} aria-hidden="true" />
    </span>
  )
}
