import * as React from 'react'
import { Download, Loader2, MoreHorizontal, Pencil, Star, Trash2 } from 'lucide-react'
import { cn } from '@/lib/utils'
import { Button } from '@/components/ui/button'
import {
  DropdownMenu,
  DropdownMenuContent,
  DropdownMenuItem,
  DropdownMenuSeparator,
  DropdownMenuTrigger,
} from '@/components/ui/dropdown-menu'
import { CopyButton, DeleteConfirmation } from '@/components/actions'

export interface ItemActionsProps {
  isStarred: boolean
  contentToCopy: string | null | undefined
  onStarToggle: () => void
  /** True while a star toggle runs: the star is disabled so two clicks cannot race. */
  isStarPending?: boolean
  onEdit: () => void
  /** Deletes the item; awaited by the confirmation dialog, which shows a failure. */
  onDelete: () => Promise<unknown>
  /** Saves the item to a file; the menu entry is shown only when given. */
  onDownload?: () => void
  /** How the item is named in the delete dialog ("code snippet"). */
  entityName?: string
  entityTitle?: string
}

/** The actions at the right of an item's header: star, copy, edit, and a menu with download and delete. */
export function ItemActions({
  isStarred,
  contentToCopy,
  onStarToggle,
  isStarPending = false,
  onEdit,
  onDelete,
  onDownload,
  entityName = 'item',
  entityTitle,
}: ItemActionsProps) {
  const [confirmOpen, setConfirmOpen] = React.useState(false)
  return (
    <div data-slot="item-actions" className="flex shrink-0 items-center gap-2">
      <Button
        variant="outline"
        size="icon"
        aria-label={isStarred ? 'Unstar' : 'Star'}
        aria-pressed={isStarred}
        disabled={isStarPending}
        onClick={onStarToggle}
      >
        {isStarPending ? (
          <Loader2 className="animate-spin" />
        ) : (
          <Star className={cn(isStarred && 'fill-yellow-400 text-yellow-400')} />
        )}
      </Button>
      <CopyButton textToCopy={contentToCopy} defaultText="" size="icon" label="Copy content" />
      <Button variant="outline" size="icon" aria-label="Edit" onClick={onEdit}>
        <Pencil />
      </Button>
      <DropdownMenu>
        <DropdownMenuTrigger asChild>
          <Button variant="outline" size="icon" aria-label="More options">
            <MoreHorizontal />
          </Button>
        </DropdownMenuTrigger>
        <DropdownMenuContent align="end">
          {onDownload && (
            <DropdownMenuItem onSelect={onDownload}>
              <Download /> Download
            </DropdownMenuItem>
          )}
          {onDownload && <DropdownMenuSeparator />}
          <DropdownMenuItem variant="destructive" onSelect={() => setConfirmOpen(true)}>
            <Trash2 /> Delete
          </DropdownMenuItem>
        </DropdownMenuContent>
      </DropdownMenu>
      <DeleteConfirmation
        entityName={entityName}
        entityTitle={entityTitle}
        onConfirm={onDelete}
        trigger={null}
        open={confirmOpen}
        onOpenChange={setConfirmOpen}
      />
    </div>
  )
}
