import * as React from 'react'
import { useNavigate } from 'react-router'
import { useForm, type DefaultValues, type FieldValues, type UseFormReturn } from 'react-hook-form'
import { zodResolver } from '@hookform/resolvers/zod'
import type { z } from 'zod'
import { toast } from 'sonner'
import { browsePath } from '@/config/paths'
import { FormFooter } from '@/components/form/form-footer'
import { Card, CardContent } from '@/components/ui/card'
import { Form } from '@/components/ui/form'
import { Loader } from '@/components/ui/loader'
import { ErrorPanel } from '@/components/errors/error-panel'
import { RefreshFailed } from '@/components/errors/refresh-failed'
import type { KnowledgeItem, KnowledgeItemType } from '@/types/knowledge-item'
import { useCreateKnowledgeItem } from '../../api/create-knowledge-item'
import { useKnowledgeItem } from '../../api/get-knowledge-item-with-file'
import { useUpdateKnowledgeItem } from '../../api/update-knowledge-item'
import { FormPageHeader } from '@/components/knowledge/form-page-header'
import type { FormTexts } from './form-texts'
import { useActiveProjectId, withProjectAtSubmit } from '@/hooks/use-active-project'

export interface KindFormDefinition<V extends FieldValues> {
  kind: KnowledgeItemType
  schema: z.ZodType<V, FieldValues>
  texts: FormTexts
  /** The values of a new item, or of a stored one on edit. */
  values: (item: KnowledgeItem | null, projectId: string | undefined) => V
  /** The rows of the form. */
  Fields: React.ComponentType<{ form: UseFormReturn<V> }>
}

const errorText = (error: unknown) => (error instanceof Error ? error.message : String(error))

function ItemForm<V extends FieldValues>({
  definition,
  item,
  notice = null,
}: {
  definition: KindFormDefinition<V>
  /** The stored item on edit; null on create. */
  item: KnowledgeItem | null
  /** Shown over the form (a failed refresh of the stored item). */
  notice?: React.ReactNode
}) {
  const { kind, schema, texts, values, Fields } = definition
  const navigate = useNavigate()
  const activeProjectId = useActiveProjectId()
  const create = useCreateKnowledgeItem()
  const update = useUpdateKnowledgeItem()
  const editing = item !== null
  const loaded = React.useMemo(() => values(item, item?.projectId ?? activeProjectId), [item, activeProjectId, values])

  const form = useForm<V>({
    resolver: zodResolver(schema as never) as never,
    mode: 'onChange',
    defaultValues: loaded as DefaultValues<V>,
  })

  // A changed item or project replaces the values only while the user has
  // not started editing: unsaved edits are never thrown away.
  React.useEffect(() => {
    if (!form.formState.isDirty) form.reset(loaded)
  }, [loaded, form])

  const pending = create.isPending || update.isPending
  const { isValid, isDirty } = form.formState
  const canSubmit = isValid && !pending && (!editing || isDirty)

  const submit = form.handleSubmit(async (parsed) => {
    try {
      if (editing) {
        try {
          await update.mutateAsync({ id: item.id, formData: parsed })
        } catch (error) {
          console.error(`Error updating ${texts.noun}:`, error)
          toast.error(`Failed to update ${texts.noun}`, { description: errorText(error) })
          return
        }
        toast.success(`${texts.Noun} updated successfully!`)
      } else {
        try {
          await create.mutateAsync({ knowledgeItemType: kind, formData: withProjectAtSubmit(parsed) })
        } catch (error) {
          console.error(`Error creating ${texts.noun}:`, error)
          toast.error(`Failed to create ${texts.noun}`, { description: errorText(error) })
          return
        }
        if (texts.createdToast) toast.success(`${texts.Noun} created successfully!`)
      }
      navigate(browsePath(kind))
    } catch (error) {
      console.error('Error in form submission:', error)
      toast.error('An unexpected error occurred')
    }
  })

  return (
    // The page scrolls as a whole and the buttons follow the last field: a
    // body scrolling inside the card put its scroll bar beside the code
    // editor's and slid the fields under the buttons.
    <div data-slot="item-form-page" data-kind={kind} className="flex flex-col gap-4">
      <FormPageHeader knowledgeItemType={kind} operation={editing ? 'Edit' : 'Create'} />
      {notice}
      <Form {...form}>
        <form onSubmit={submit} className="flex flex-col" noValidate>
          <Card className="gap-0 py-0">
            <CardContent className="space-y-5 py-6">
              <Fields form={form} />
            </CardContent>
            <FormFooter
              className="border-t px-6 py-4"
              onCancel={() => navigate(browsePath(kind))}
              cancelDisabled={pending}
              canSubmit={canSubmit}
              pending={pending}
              busyText={texts.busy}
              submitText={editing ? texts.update : texts.save}
            />
          </Card>
        </form>
      </Form>
    </div>
  )
}

/** The create page of a kind. */
export function CreateFormPage<V extends FieldValues>({ definition }: { definition: KindFormDefinition<V> }) {
  return <ItemForm definition={definition} item={null} />
}

/**
 * The edit page of a kind: loads the item, then holds its values. An id that
 * answers nothing says so; one of another kind is not edited with this form.
 */
export function EditFormPage<V extends FieldValues>({ definition, id }: { definition: KindFormDefinition<V>; id: string }) {
  const { data, isLoading, isError, error } = useKnowledgeItem(id)
  if (isLoading) return <Loader loading fullScreen />
  // A failed read again keeps the form and what was typed in it.
  if (isError && !data) return <ErrorPanel title="Error" message={`Failed to load ${definition.texts.noun}`} />
  if (!data || data.knowledgeItem.knowledgeItemType !== definition.kind) {
    return <ErrorPanel title="Not Found" message={`This ${definition.texts.noun} was not found. It may have been deleted.`} />
  }
  return (
    <ItemForm
      key={data.knowledgeItem.id}
      definition={definition}
      item={data.knowledgeItem}
      notice={isError ? <RefreshFailed subject={`this ${definition.texts.noun}`} error={error} /> : null}
    />
  )
}
