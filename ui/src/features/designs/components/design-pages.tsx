import * as React from 'react'
import { useNavigate } from 'react-router'
import { Upload } from 'lucide-react'
import { DesignCanvasEditor } from './design-canvas'
import { DeleteConfirmation } from '@/components/actions'
import { ErrorPanel } from '@/components/errors/error-panel'
import { RefreshFailed } from '@/components/errors/refresh-failed'
import { PageHeading } from '@/components/layouts/page-heading'
import { Card, CardContent } from '@/components/ui/card'
import { Loader } from '@/components/ui/loader'
import { Tabs, TabsContent, TabsList, TabsTrigger } from '@/components/ui/tabs'
import { browsePath } from '@/config/paths'
import { useCreateKnowledgeItem } from '@/features/knowledge-items/api/create-knowledge-item'
import { useDeleteKnowledgeItem } from '@/features/knowledge-items/api/delete-knowledge-item'
import { useKnowledgeItem } from '@/features/knowledge-items/api/get-knowledge-item-with-file'
import { useUpdateKnowledgeItem } from '@/features/knowledge-items/api/update-knowledge-item'
import { KnowledgeItemType } from '@/types/knowledge-item'
import { supportedDesignFormatsText } from '../design-format'
import { DesignForm, type DesignFormValues } from './design-form'

const designList = () => browsePath(KnowledgeItemType.Design)

/**
 * Create a design by drawing or by picking a file. Every tab stays mounted,
 * so an unsaved drawing and a half-filled form survive a switch of tabs.
 */
export function DesignCreatePage() {
  const navigate = useNavigate()
  const create = useCreateKnowledgeItem()
  const creating = React.useRef(false)
  const [tab, setTab] = React.useState('create')
  const [drawing, setDrawing] = React.useState<string | null>(null)

  const onSubmit = async (values: DesignFormValues): Promise<boolean> => {
    if (creating.current) return false
    creating.current = true
    try {
      await create.mutateAsync({ knowledgeItemType: KnowledgeItemType.Design, formData: { ...values, content: drawing ?? '' } })
    } catch (error) {
      console.error('Error creating design:', error)
      throw error
    } finally {
      creating.current = false
    }
    navigate(designList())
    return true
  }
  const onCancel = () => navigate(designList())

  return (
    <div className="flex h-full min-h-0 flex-col gap-4" data-testid="design-create-page">
      <PageHeading title="Create Design" description="Create a new design using Excalidraw or upload an existing design file" />
      <Tabs value={tab} onValueChange={setTab} className="flex min-h-0 flex-1 flex-col">
        <TabsList>
          <TabsTrigger value="create">Create Design</TabsTrigger>
          <TabsTrigger value="upload">Upload Design</TabsTrigger>
          <TabsTrigger value="details" disabled={drawing === null && tab !== 'upload'}>
            Details
          </TabsTrigger>
        </TabsList>
        <TabsContent value="create" forceMount hidden={tab !== 'create'} className="min-h-[480px] flex-1">
          <DesignCanvasEditor
            onSave={(json) => {
              setDrawing(json)
              setTab('details')
            }}
          />
        </TabsContent>
        <TabsContent value="upload" forceMount hidden={tab !== 'upload'}>
          <Card>
            <CardContent className="space-y-6 pt-6">
              <div>
                <h2 className="text-lg font-semibold">Upload Design</h2>
                <p className="text-sm text-muted-foreground">Upload a design file to add to your knowledge base.</p>
              </div>
              <div className="flex flex-col items-center gap-1 rounded-lg border-2 border-dashed p-6 text-center">
                <Upload className="size-8 text-muted-foreground" />
                <span className="font-medium">Upload a design file</span>
                <span className="text-sm text-muted-foreground">Select a file to upload and add details</span>
              </div>
              <DesignForm mode="create" source="upload" onSubmit={onSubmit} onCancel={onCancel} isSubmitting={create.isPending} />
              <div className="text-xs text-muted-foreground">
                <p>Supported file types: {supportedDesignFormatsText}</p>
                <p>Maximum file size: 10MB</p>
              </div>
            </CardContent>
          </Card>
        </TabsContent>
        <TabsContent value="details" forceMount hidden={tab !== 'details'}>
          {drawing !== null ? (
            <DesignForm
              mode="create"
              source="excalidraw"
              excalidrawData={drawing}
              onSubmit={onSubmit}
              onCancel={onCancel}
              isSubmitting={create.isPending}
            />
          ) : (
            <p className="text-sm text-muted-foreground">Create a design first using the Excalidraw canvas to add details.</p>
          )}
        </TabsContent>
      </Tabs>
    </div>
  )
}

export function DesignEditPage({ id }: { id: string }) {
  const navigate = useNavigate()
  const item = useKnowledgeItem(id)
  const update = useUpdateKnowledgeItem()
  const remove = useDeleteKnowledgeItem()

  if (item.isLoading) return <Loader loading fullScreen size="lg" />
  // A failed read again keeps the form and what was typed in it.
  if (item.isError && !item.data) return <ErrorPanel message="Failed to load design" />
  if (!item.data) return <ErrorPanel title="Not Found" message="Design not found" />

  const { knowledgeItem, file } = item.data
  const onSubmit = async (values: DesignFormValues) => {
    try {
      await update.mutateAsync({ id, formData: { ...values } })
    } catch (error) {
      console.error('Error updating design:', error)
      throw error
    }
    navigate(designList())
  }
  const onDelete = async () => {
    try {
      await remove.mutateAsync(id)
    } catch (error) {
      console.error('Error deleting design:', error)
      throw error
    }
    navigate(designList())
  }

  return (
    <div className="space-y-4" data-testid="design-edit-page">
      <div className="flex items-start justify-between gap-4">
        <PageHeading title="Edit Design" description="Update your design details or modify the design itself" />
        <DeleteConfirmation entityName="design" entityTitle={knowledgeItem.title || 'Untitled Design'} onConfirm={onDelete} />
      </div>
      {item.isError && <RefreshFailed subject="this design" error={item.error} />}
      <Tabs defaultValue="details">
        <TabsList>
          <TabsTrigger value="details">Details</TabsTrigger>
        </TabsList>
        <TabsContent value="details">
          <DesignForm
            mode="edit"
            source="upload"
            initialValues={{
              title: knowledgeItem.title,
              description: knowledgeItem.description ?? '',
              tags: knowledgeItem.tags ?? [],
              fileId: file?.id ?? '',
            }}
            onSubmit={onSubmit}
            onCancel={() => navigate(designList())}
            isSubmitting={update.isPending}
          />
        </TabsContent>
      </Tabs>
    </div>
  )
}
