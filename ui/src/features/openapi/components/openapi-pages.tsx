import { useNavigate } from 'react-router'
import { toast } from 'sonner'
import { ErrorPanel } from '@/components/errors/error-panel'
import { Loader } from '@/components/ui/loader'
import { browsePath } from '@/config/paths'
import { FormPageHeader, useActiveProjectId } from '@/features/knowledge-items'
import { useCreateKnowledgeItem } from '@/features/knowledge-items/api/create-knowledge-item'
import { useKnowledgeItem } from '@/features/knowledge-items/api/get-knowledge-item-with-file'
import { useUpdateKnowledgeItem } from '@/features/knowledge-items/api/update-knowledge-item'
import { KnowledgeItemType, type KnowledgeItem } from '@/types/knowledge-item'
import { defaultOpenApiFormat, defaultOpenApiVersion, type OpenApiFormat } from '../parse-openapi'
import { OpenApiForm, type OpenApiFormValues } from './openapi-form'

const openApiList = () => browsePath(KnowledgeItemType.OpenApi)

// Empty optional texts are left out of the request, as an untouched field would be.
function requestValues(values: OpenApiFormValues) {
  return { ...values, projectId: values.projectId || undefined }
}

export function OpenApiCreatePage() {
  const navigate = useNavigate()
  const create = useCreateKnowledgeItem()
  const projectId = useActiveProjectId()

  const onSubmit = (values: OpenApiFormValues) => {
    try {
      create.mutate(
        { knowledgeItemType: KnowledgeItemType.OpenApi, formData: requestValues(values) },
        {
          onSuccess: () => {
            toast.success('OpenAPI specification created successfully!')
            navigate(openApiList())
          },
          onError: (error) => {
            toast.error('Failed to create OpenAPI specification')
            console.error('Error creating OpenAPI specification:', error)
          },
        },
      )
    } catch (error) {
      console.error('Error in form submission:', error)
      toast.error('An unexpected error occurred')
    }
  }

  return (
    <div className="mx-auto w-full max-w-5xl space-y-6" data-testid="openapi-create-page">
      <FormPageHeader knowledgeItemType={KnowledgeItemType.OpenApi} operation="Create" />
      <OpenApiForm
        mode="create"
        initialValues={{
          title: '',
          version: defaultOpenApiVersion,
          format: defaultOpenApiFormat,
          content: '',
          description: '',
          sourceUrl: '',
          tags: [],
          projectId,
        }}
        isSubmitting={create.isPending}
        onSubmit={onSubmit}
        onCancel={() => navigate(openApiList())}
      />
    </div>
  )
}

function editValues(item: KnowledgeItem, activeProjectId: string | undefined): OpenApiFormValues {
  return {
    title: item.title ?? '',
    version: item.version || defaultOpenApiVersion,
    format: (item.format === 'json' || item.format === 'yaml' ? item.format : defaultOpenApiFormat) as OpenApiFormat,
    content: item.content ?? '',
    description: item.description ?? '',
    sourceUrl: item.sourceUrl ?? '',
    tags: item.tags ?? [],
    projectId: item.projectId ?? activeProjectId,
  }
}

export function OpenApiEditPage({ id }: { id: string }) {
  const navigate = useNavigate()
  const item = useKnowledgeItem(id)
  const update = useUpdateKnowledgeItem()
  const projectId = useActiveProjectId()

  if (item.isLoading) return <Loader loading fullScreen size="lg" />
  if (item.isError) return <ErrorPanel message="Failed to load OpenAPI specification" />
  if (!item.data) return <ErrorPanel title="Not Found" message="OpenAPI specification not found" />

  const onSubmit = (values: OpenApiFormValues) => {
    try {
      update.mutate(
        { id, formData: requestValues(values) },
        {
          onSuccess: () => {
            toast.success('OpenAPI specification updated successfully!')
            navigate(openApiList())
          },
          onError: (error) => {
            toast.error('Failed to update OpenAPI specification')
            console.error('Error updating OpenAPI specification:', error)
          },
        },
      )
    } catch (error) {
      console.error('Error in form submission:', error)
      toast.error('An unexpected error occurred')
    }
  }

  return (
    <div className="mx-auto w-full max-w-5xl space-y-6" data-testid="openapi-edit-page">
      <FormPageHeader knowledgeItemType={KnowledgeItemType.OpenApi} operation="Edit" />
      <OpenApiForm
        key={item.data.knowledgeItem.id}
        mode="edit"
        initialValues={editValues(item.data.knowledgeItem, projectId)}
        isSubmitting={update.isPending}
        onSubmit={onSubmit}
        onCancel={() => navigate(openApiList())}
      />
    </div>
  )
}
