// The knowledge-item kinds as the native side sends and compares them, and the
// URL slugs the routes use for them.
export const KnowledgeItemType = {
  CodeSnippet: 'codeSnippet',
  GitHubRepo: 'githubRepo',
  Documentation: 'documentation',
  Runbook: 'runbook',
  Link: 'link',
  Design: 'design',
  OpenApi: 'openapi',
  Note: 'note',
} as const

export type KnowledgeItemType = (typeof KnowledgeItemType)[keyof typeof KnowledgeItemType]

const slugs: Record<KnowledgeItemType, string> = {
  codeSnippet: 'code-snippet',
  githubRepo: 'github-repo',
  documentation: 'documentation',
  runbook: 'runbook',
  link: 'link',
  design: 'design',
  openapi: 'openapi',
  note: 'note',
}

const kindsBySlug = new Map(Object.entries(slugs).map(([kind, slug]) => [slug, kind as KnowledgeItemType]))

export function isKnowledgeItemType(value: unknown): value is KnowledgeItemType {
  return typeof value === 'string' && Object.prototype.hasOwnProperty.call(slugs, value)
}

export function kindToSlug(kind: string): string | undefined {
  return isKnowledgeItemType(kind) ? slugs[kind] : undefined
}

export function slugToKind(slug: string | undefined | null): KnowledgeItemType | undefined {
  return slug ? kindsBySlug.get(slug) : undefined
}

export interface KnowledgeItem {
  id: string
  userId: string
  projectId: string | null
  projectName: string | null
  knowledgeItemType: KnowledgeItemType
  title: string
  description: string | null
  tags: string[]
  createdAt: number
  updatedAt: number
  isFavourite: boolean
  content: string | null
  language: string | null
  url: string | null
  format: string | null
  sourceUrl: string | null
  version: string | null
  specification: string | null
}

export interface StoredFile {
  id: string
  [key: string]: unknown
}

export interface KnowledgeItemWithFile {
  knowledgeItem: KnowledgeItem
  file: StoredFile | null
}

export interface KnowledgeItemFilters {
  knowledgeItemType: KnowledgeItemType | null
  projectId: string
  sortOrder: string
  filterType: string
  tags?: string[]
  isFavourite?: boolean
}

export type KnowledgeItemFormData = Record<string, unknown>
