import { z } from 'zod'
import type { KnowledgeItemFormData, KnowledgeItemType } from '@/types/knowledge-item'
import { validateItemForm } from '../schemas'

/**
 * The create request: the form data as submitted, checked against its kind's
 * rule. Defaults the rule would supply are not added, so the native side gets
 * exactly what the form held.
 */
export function buildCreateRequest(userId: string, knowledgeItemType: KnowledgeItemType | string, formData: KnowledgeItemFormData) {
  const result = validateItemForm(knowledgeItemType, formData)
  if (!result.success) throw new Error(`Invalid form data: ${z.prettifyError(result.error)}`)
  return { userId, knowledgeItemType, ...formData }
}

export function buildUpdateRequest(userId: string, id: string, formData: KnowledgeItemFormData) {
  return { userId, id, ...formData }
}
