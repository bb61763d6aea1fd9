import { kindToSlug, type KnowledgeItemType } from '@/types/knowledge-item'

// Route patterns. The four item patterns are children of "/items".
export const routes = {
  home: '/',
  items: '/items',
  dashboardKowledgeItem: ':item-type?',
  createKnowledgeItem: ':item-type/create',
  viewKnowledgeItem: ':item-type/:id',
  editKnowledgeItem: ':item-type/:id/edit',
  account: '/account',
  settings: '/settings',
  login: '/login',
} as const

function slug(kind: KnowledgeItemType | string): string {
  return kindToSlug(kind) ?? kind
}

export const homePath = () => '/'
export const browsePath = (kind?: KnowledgeItemType | null) => (kind ? `/items/${slug(kind)}` : '/items')
export const viewPath = (kind: KnowledgeItemType, id: string) => `/items/${slug(kind)}/${id}`
export const createPath = (kind: KnowledgeItemType) => `/items/${slug(kind)}/create`
export const editPath = (kind: KnowledgeItemType, id: string) => `/items/${slug(kind)}/${id}/edit`
export const accountPath = () => '/account'
export const settingsPath = () => '/settings'
export const loginPath = () => '/login'
