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
import type { KnowledgeItemType } from '@/types/knowledge-item'

/**
 * The one table of knowledge-item kinds. Every screen that draws, names, links
 * or creates a kind reads it from here: the wire value, the URL slug, the
 * labels, the icon, the colours and the palette's create shortcut. Screens
 * that list kinds use the ordered lists below, since the rail, the palette and
 * the hub's create menu each have their own order.
 *
 * Only type imports from `@/types/knowledge-item`, so that module may build
 * its slug helpers on this table without an import cycle at load time.
 */
export interface KnowledgeItemKind {
  /** The value the native side stores and compares ("codeSnippet"). */
  value: KnowledgeItemType
  /** The kind's part of an address ("code-snippet"). */
  slug: string
  /** One item of the kind ("Code Snippet"). */
  label: string
  /** The kind as a collection, as the navigation rail names it ("Code Snippets"). */
  pluralLabel: string
  icon: LucideIcon
  /** Full class names, so the style-sheet generator sees every one. */
  colors: { text: string; bg: string; border: string }
  /** The palette's create entry: mod+shift+letter and the entry's label; null for kinds that cannot be created. */
  shortcut: { letter: string; label: string } | null
}

const table: Record<KnowledgeItemType, KnowledgeItemKind> = {
  codeSnippet: {
    value: 'codeSnippet',
    slug: 'code-snippet',
    label: 'Code Snippet',
    pluralLabel: 'Code Snippets',
    icon: Code2,
    colors: { text: 'text-blue-500', bg: 'bg-blue-500/10', border: 'border-blue-500/40' },
    shortcut: { letter: 'C', label: 'Code Snippet' },
  },
  githubRepo: {
    value: 'githubRepo',
    slug: 'github-repo',
    label: 'GitHub Repository',
    pluralLabel: 'GitHub Repositories',
    icon: GitBranch,
    colors: { text: 'text-gray-500', bg: 'bg-gray-500/10', border: 'border-gray-500/40' },
    shortcut: null,
  },
  documentation: {
    value: 'documentation',
    slug: 'documentation',
    label: 'Documentation',
    pluralLabel: 'Documentation',
    icon: BookOpen,
    colors: { text: 'text-purple-500', bg: 'bg-purple-500/10', border: 'border-purple-500/40' },
    shortcut: { letter: 'D', label: 'Documentation' },
  },
  runbook: {
    value: 'runbook',
    slug: 'runbook',
    label: 'Runbook',
    pluralLabel: 'Runbooks',
    icon: ListChecks,
    colors: { text: 'text-amber-500', bg: 'bg-amber-500/10', border: 'border-amber-500/40' },
    shortcut: { letter: 'R', label: 'Runbook' },
  },
  link: {
    value: 'link',
    slug: 'link',
    label: 'Link',
    pluralLabel: 'Links',
    icon: Link2,
    colors: { text: 'text-sky-500', bg: 'bg-sky-500/10', border: 'border-sky-500/40' },
    shortcut: { letter: 'L', label: 'Link' },
  },
  design: {
    value: 'design',
    slug: 'design',
    label: 'System Design',
    pluralLabel: 'Designs',
    icon: Layers,
    colors: { text: 'text-rose-500', bg: 'bg-rose-500/10', border: 'border-rose-500/40' },
    shortcut: { letter: 'G', label: 'Design' },
  },
  openapi: {
    value: 'openapi',
    slug: 'openapi',
    label: 'OpenAPI Specification',
    pluralLabel: 'OpenAPI Specifications',
    icon: FileCode2,
    colors: { text: 'text-emerald-500', bg: 'bg-emerald-500/10', border: 'border-emerald-500/40' },
    shortcut: { letter: 'O', label: 'OpenAPI Specification' },
  },
  note: {
    value: 'note',
    slug: 'note',
    label: 'Note',
    pluralLabel: 'Notes',
    icon: StickyNote,
    colors: { text: 'text-yellow-500', bg: 'bg-yellow-500/10', border: 'border-yellow-500/40' },
    shortcut: { letter: 'T', label: 'Note' },
  },
}

/** Every kind, keyed by its wire value. */
export const knowledgeItemKinds: Readonly<Record<KnowledgeItemType, KnowledgeItemKind>> = table

/** The hub's own look in the rail: the same scheme as a kind, in slate. */
export const hubKind = {
  label: 'Knowledge Hub',
  icon: LayoutDashboard as LucideIcon,
  colors: { text: 'text-slate-500', bg: 'bg-slate-500/10', border: 'border-slate-500/40' },
} as const

/** The rail's kind entries, top to bottom (no entry for GitHub repositories). */
export const railKinds: readonly KnowledgeItemType[] = ['codeSnippet', 'documentation', 'runbook', 'link', 'design', 'openapi', 'note']

/** The palette's "Create New" entries and shortcuts, in order. */
export const paletteKinds: readonly KnowledgeItemType[] = ['codeSnippet', 'documentation', 'runbook', 'note', 'link', 'design', 'openapi']

/** The hub's "Create New" menu, in order. */
export const hubCreateKinds: readonly KnowledgeItemType[] = ['codeSnippet', 'documentation', 'runbook', 'note', 'design', 'openapi', 'link']

/** All kinds in the order the native side lists them. */
export const allKinds = Object.keys(table) as KnowledgeItemType[]

const kindsBySlug = new Map(allKinds.map((kind) => [table[kind].slug, kind]))

/** Own entries only: "toString" or "constructor" are not kinds. */
export function isKnowledgeItemType(value: unknown): value is KnowledgeItemType {
  return typeof value === 'string' && Object.prototype.hasOwnProperty.call(table, value)
}

/** The kind's table entry; fails with "Unknown knowledge item type: " and the value for anything else. */
export function getKnowledgeItemKind(kind: string): KnowledgeItemKind {
  if (!isKnowledgeItemType(kind)) throw new Error(`Unknown knowledge item type: ${kind}`)
  return table[kind]
}

export function getKnowledgeItemTypeLabel(kind: string): string {
  return getKnowledgeItemKind(kind).label
}

export function kindToSlug(kind: string): string | undefined {
  return isKnowledgeItemType(kind) ? table[kind].slug : undefined
}

export function slugToKind(slug: string | undefined | null): KnowledgeItemType | undefined {
  return slug ? kindsBySlug.get(slug) : undefined
}
