import { useNavigate } from 'react-router'
import { toast } from 'sonner'
import type * as React from 'react'
import { ErrorPanel } from '@/components/errors/error-panel'
import { RefreshFailed } from '@/components/errors/refresh-failed'
import { Loader } from '@/components/ui/loader'
import { browsePath } from '@/config/paths'
import { FormPageHeader } from '@/components/knowledge/form-page-header'
import { useCreateKnowledgeItem } from '@/features/knowledge-items/api/create-knowledge-item'
import { useKnowledgeItem } from '@/features/knowledge-items/api/get-knowledge-item-with-file'
import { useUpdateKnowledgeItem } from '@/features/knowledge-items/api/update-knowledge-item'
import { useActiveProjectId, withProjectAtSubmit } from '@/hooks/use-active-project'
import { KnowledgeItemType, type KnowledgeItem } from '@/types/knowledge-item'
import { defaultOpenApiFormat, defaultOpenApiVersion, type OpenApiFormat } from '../parse-openapi'
import { OpenApiForm, type OpenApiFormValues } from './openapi-form'

const openApiList = () => browsePath(KnowledgeItemType.OpenApi)

// Empty optional texts are left out of the request, as an untouched field would be.
function requestValues(values: OpenApiFormValues) {
  return { ...values, projectId: values.projectId || undefined }
}

function newValues(projectId: string | undefined): OpenApiFormValues {
  return {
    title: '',
    version: defaultOpenApiVersion,
    format: defaultOpenApiFormat,
    content: '',
    description: '',
    sourceUrl: '',
    tags: [],
    projectId,
  }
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

const words = {
  create: { operation: 'Create', done: 'created', verb: 'create', doing: 'creating' },
  edit: { operation: 'Edit', done: 'updated', verb: 'update', doing: 'updating' },
} as const

/** The form page of a new specification (no item) or of a stored one. */
function OpenApiFormPage({ item, notice = null }: { item: KnowledgeItem | null; notice?: React.ReactNode }) {
  const navigate = useNavigate()
  const create = useCreateKnowledgeItem()
  const update = useUpdateKnowledgeItem()
  const projectId = useActiveProjectId()
  const mode = item ? 'edit' : 'create'
  const w = words[mode]

  const onSubmit = (values: OpenApiFormValues) => {
    // A new specification goes to the project active when the user submits.
    const formData = item ? requestValues(values) : withProjectAtSubmit(requestValues(values))
    const outcome = {
      onSuccess: () => {
        toast.success(`OpenAPI specification ${w.done} successfully!`)
        navigate(openApiList())
      },
      onError: (error: unknown) => {
        toast.error(`Failed to ${w.verb} OpenAPI specification`)
        console.error(`Error ${w.doing} OpenAPI specification:`, error)
      },
    }
    try {
      if (item) update.mutate({ id: item.id, formData }, outcome)
      else create.mutate({ knowledgeItemType: KnowledgeItemType.OpenApi, formData }, outcome)
    } catch (error) {
      console.error('Error in form submission:', error)
      toast.error('An unexpected error occurred')
    }
  }

  return (
    <div className="mx-auto w-full max-w-5xl space-y-6" data-testid={`openapi-${mode}-page`}>
      <FormPageHeader knowledgeItemType={KnowledgeItemType.OpenApi} operation={w.operation} />
      {notice}
      <OpenApiForm
        key={item?.id}
        mode={mode}
        initialValues={item ? editValues(item, projectId) : newValues(projectId)}
        isSubmitting={item ? update.isPending : create.isPending}
        onSubmit={onSubmit}
        onCancel={() => navigate(openApiList())}
      />
    </div>
  )
}

export function OpenApiCreatePage() {
  return <OpenApiFormPage item={null} />
}

export function OpenApiEditPage({ id }: { id: string }) {
  const item = useKnowledgeItem(id)
  if (item.isLoading) return <Loader loading fullScreen size="lg" />
  // A failed read again keeps the form and what was typed in it.
  if (item.isError && !item.data) return <ErrorPanel message="Failed to load OpenAPI specification" />
  if (!item.data) return <ErrorPanel title="Not Found" message="OpenAPI specification not found" />
  return (
    <OpenApiFormPage
      item={item.data.knowledgeItem}
      notice={item.isError ? <RefreshFailed subject="this specification" error={item.error} /> : null}
    />
  )
}
