import * as React from 'react'
import { useParams } from 'react-router'
import { AlertCircle } from 'lucide-react'
import { Alert, AlertDescription, AlertTitle } from '@/components/ui/alert'
import { RefreshFailed } from '@/components/errors/refresh-failed'
import { ErrorLoadingItem, ViewSkeleton } from '@/components/knowledge/item-page-states'
import { useKnowledgeItem } from '@/features/knowledge-items/api/get-knowledge-item-with-file'
import { CodeSnippetView, DocumentationView, GitHubRepoView, LinkView, NoteView, type KindViewProps } from '@/features/knowledge-items/components/item-view/kind-views'
import { RunbookView } from '@/features/knowledge-items/components/item-view/runbook-view'
import { DesignView } from '@/features/designs/components/design-view'
import { OpenApiView } from '@/features/openapi/components/openapi-view'

/** The view of each kind. */
export const itemViews: Record<string, React.ComponentType<KindViewProps>> = {
  codeSnippet: CodeSnippetView,
  link: LinkView,
  documentation: DocumentationView,
  githubRepo: GitHubRepoView,
  design: DesignView,
  note: NoteView,
  openapi: OpenApiView,
  runbook: RunbookView,
}

/** The page of one item at its view route: loads it and shows its kind's view. */
export function ItemViewPage() {
  const { id = '' } = useParams()
  const { data, isLoading, isError, error } = useKnowledgeItem(id)
  if (isLoading) return <ViewSkeleton />
  // A failed read again (after a star, say) keeps the item that was loaded.
  if (!data) {
    return <ErrorLoadingItem message={isError ? String(error instanceof Error ? error.message : error) : 'The item does not exist.'} />
  }
  const kind = data.knowledgeItem.knowledgeItemType
  const View = Object.prototype.hasOwnProperty.call(itemViews, kind) ? itemViews[kind] : undefined
  if (!View) {
    return (
      <Alert variant="destructive">
        <AlertCircle />
        <AlertTitle>Invalid Item Type</AlertTitle>
        <AlertDescription>{`Unknown knowledge item type: ${kind}`}</AlertDescription>
      </Alert>
    )
  }
  return (
    <div data-slot="item-view" data-kind={kind} className="space-y-4 p-6">
      {isError && <RefreshFailed subject="this item" error={error} />}
      <View item={data} />
    </div>
  )
}
