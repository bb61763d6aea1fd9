import type * as React from 'react'
import { useParams } from 'react-router'
import { slugToKind } from '@/types/knowledge-item'
import { ErrorLoadingItem } from '@/components/knowledge/item-page-states'
import { CreateFormPage, EditFormPage } from '@/features/knowledge-items/components/item-form/item-form-page'
import { codeSnippetForm, documentationForm, linkForm, noteForm } from '@/features/knowledge-items/components/item-form/kind-forms'
import { DesignCreatePage, DesignEditPage } from '@/features/designs/components/design-pages'
import { OpenApiCreatePage, OpenApiEditPage } from '@/features/openapi/components/openapi-pages'

/** The create and edit pages of the kinds that can be created. */
export const createPages: Record<string, () => React.ReactNode> = {
  codeSnippet: () => <CreateFormPage definition={codeSnippetForm} />,
  documentation: () => <CreateFormPage definition={documentationForm} />,
  link: () => <CreateFormPage definition={linkForm} />,
  note: () => <CreateFormPage definition={noteForm} />,
  design: () => <DesignCreatePage />,
  openapi: () => <OpenApiCreatePage />,
}

export const editPages: Record<string, (id: string) => React.ReactNode> = {
  codeSnippet: (id) => <EditFormPage definition={codeSnippetForm} id={id} />,
  documentation: (id) => <EditFormPage definition={documentationForm} id={id} />,
  link: (id) => <EditFormPage definition={linkForm} id={id} />,
  note: (id) => <EditFormPage definition={noteForm} id={id} />,
  design: (id) => <DesignEditPage id={id} />,
  openapi: (id) => <OpenApiEditPage id={id} />,
}

const has = (table: object, key: string | undefined): key is string =>
  key !== undefined && Object.prototype.hasOwnProperty.call(table, key)

/** The create route: the kind of the route picks its page. */
export function CreateItemPage() {
  const kind = slugToKind(useParams()['item-type'])
  if (!has(createPages, kind)) return <ErrorLoadingItem heading="Unexpected Error" message="Items of this kind cannot be created." />
  return <>{createPages[kind]()}</>
}

/** The edit route: the kind of the route picks its page. */
export function EditItemPage() {
  const params = useParams()
  const kind = slugToKind(params['item-type'])
  if (!has(editPages, kind)) return <ErrorLoadingItem message="Items of this kind cannot be edited." />
  return <>{editPages[kind](params.id ?? '')}</>
}
