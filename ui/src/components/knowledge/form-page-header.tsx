import { useNavigate } from 'react-router'
import { ArrowLeft } from 'lucide-react'
import { Button } from '@/components/ui/button'
import { KnowledgeItemTypeIcon, getKnowledgeItemTypeLabel } from '@/components/knowledge/knowledge-item-type'
import type { KnowledgeItemType } from '@/types/knowledge-item'

export interface FormPageHeaderProps {
  knowledgeItemType: KnowledgeItemType
  operation: 'Create' | 'Edit'
}

/** The head of a create or edit page: kind icon, "Create Note" / "Edit Note", and Go Back. */
export function FormPageHeader({ knowledgeItemType, operation }: FormPageHeaderProps) {
  const navigate = useNavigate()
  return (
    <div data-slot="form-page-header" className="flex items-center justify-between gap-4">
      <div className="flex items-center gap-3">
        <KnowledgeItemTypeIcon type={knowledgeItemType} size={36} showBackground />
        <h1 className="text-2xl font-semibold">{`${operation} ${getKnowledgeItemTypeLabel(knowledgeItemType)}`}</h1>
      </div>
      <Button variant="outline" onClick={() => navigate(-1)}>
        <ArrowLeft />
        Go Back
      </Button>
    </div>
  )
}
