import * as React from 'react'
import { useNavigate } from 'react-router'
import { toast } from 'sonner'
import { cn } from '@/lib/utils'
import { saveTextAs } from '@/lib/platform'
import { browsePath, editPath } from '@/config/paths'
import { Badge } from '@/components/ui/badge'
import { KnowledgeItemTypeIcon, getKnowledgeItemTypeLabel } from '@/components/knowledge/knowledge-item-type'
import type { KnowledgeItemWithFile } from '@/types/knowledge-item'
import { useDeleteKnowledgeItem } from '../../api/delete-knowledge-item'
import { useToggleStar } from '../../api/toggle-star'
import { ItemActions } from '@/components/knowledge/item-actions'
import { ItemDescription } from '@/components/knowledge/item-description'
import { downloadFileName } from '@/components/knowledge/download'

export interface ItemViewHeaderProps {
  item: KnowledgeItemWithFile
  /** Badges shown after the title. */
  children?: React.ReactNode
  className?: string
  /** Replaces the default download (the item's content as a text file). */
  onDownload?: () => void
}

const errorText = (error: unknown) => (error instanceof Error ? error.message : String(error))

/**
 * The head of every item view: kind icon, title with badges, tags, the
 * description, and the actions (star, copy, edit, download, delete).
 */
export function ItemViewHeader({ item, children, className, onDownload }: ItemViewHeaderProps) {
  const { knowledgeItem } = item
  const navigate = useNavigate()
  const toggleStar = useToggleStar()
  const deleteItem = useDeleteKnowledgeItem()
  const kind = knowledgeItem.knowledgeItemType
  const label = getKnowledgeItemTypeLabel(kind)

  const onStarToggle = () => {
    toggleStar.mutate(knowledgeItem.id, {
      onError: (error) => {
        console.error('Failed to toggle a knowledge item as favorite', error)
        toast.error(`Failed to update the star: ${errorText(error)}`)
      },
    })
  }

  const onDelete = async () => {
    try {
      await deleteItem.mutateAsync(knowledgeItem.id)
    } catch (error) {
      console.error('Failed to delete item: ', error)
      throw error
    }
    toast.success(`${label} deleted`)
    // Back to where the user came from; straight to the kind's list when
    // the view was the first page of the window.
    const index = (window.history.state as { idx?: number } | null)?.idx ?? 0
    if (index > 0) navigate(-1)
    else navigate(browsePath(kind), { replace: true })
  }

  const content = knowledgeItem.content
  const defaultDownload = content
    ? async () => {
        try {
          const path = await saveTextAs(downloadFileName(knowledgeItem), content)
          if (path) toast.success(`Saved to ${path}`)
        } catch (error) {
          console.error('Failed to download item:', error)
          toast.error(`Failed to save the file: ${errorText(error)}`)
        }
      }
    : undefined

  return (
    <header data-slot="item-view-header" className={cn('space-y-3', className)}>
      <div className="flex items-start justify-between gap-4">
        <div className="flex min-w-0 items-start gap-3">
          <KnowledgeItemTypeIcon type={kind} size={36} showBackground />
          <div className="min-w-0 space-y-1.5">
            <div className="flex flex-wrap items-center gap-2">
              <h1 className="text-2xl font-semibold break-words">{knowledgeItem.title}</h1>
              {children}
            </div>
            {knowledgeItem.tags.length > 0 && (
              <div className="flex flex-wrap gap-1">
                {knowledgeItem.tags.map((tag) => (
                  <Badge key={tag} variant="outline" className="text-[11px]">
                    {tag}
                  </Badge>
                ))}
              </div>
            )}
          </div>
        </div>
        <ItemActions
          isStarred={knowledgeItem.isFavourite}
          isStarPending={toggleStar.isPending}
          contentToCopy={content}
          onStarToggle={onStarToggle}
          onEdit={() => navigate(editPath(kind, knowledgeItem.id))}
          onDelete={onDelete}
          onDownload={onDownload ?? defaultDownload}
          entityName={label.toLowerCase()}
          entityTitle={knowledgeItem.title}
        />
      </div>
      <ItemDescription description={knowledgeItem.description} />
    </header>
  )
}
