import { addFile } from './add-file'
import { createKnowledgeItem } from './create-knowledge-item'
import { deleteFile } from './delete-file'
import { deleteKnowledgeItem } from './delete-knowledge-item'
import { getKnowledgeItem } from './get-knowledge-item'
import { getKnowledgeItemWithFile } from './get-knowledge-item-with-file'
import { getKnowledgeItems } from './get-knowledge-items'
import { getKnowledgeItemsCount } from './get-knowledge-items-count'
import { toggleStarOnKnowledgeItem } from './toggle-star'
import { updateKnowledgeItem } from './update-knowledge-item'

export const knowledgeItemService = {
  getKnowledgeItem,
  getKnowledgeItemWithFile,
  getKnowledgeItems,
  getKnowledgeItemsCount,
  createKnowledgeItem,
  updateKnowledgeItem,
  deleteKnowledgeItem,
  toggleStarOnKnowledgeItem,
  addFile,
  deleteFile,
}

export { useKnowledgeItem } from './get-knowledge-item-with-file'
export { useKnowledgeItems } from './get-knowledge-items'
export { useKnowledgeItemsCount } from './get-knowledge-items-count'
export { useCreateKnowledgeItem } from './create-knowledge-item'
export { useUpdateKnowledgeItem } from './update-knowledge-item'
export { useDeleteKnowledgeItem } from './delete-knowledge-item'
export { useToggleStar } from './toggle-star'
export { useAddFile } from './add-file'
export { buildCreateRequest, buildUpdateRequest } from './request-builders'
