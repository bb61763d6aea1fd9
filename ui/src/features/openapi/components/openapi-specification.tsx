import * as React from 'react'
import { AlertCircle, FileText, Loader2 } from 'lucide-react'
import { ApiReferenceViewer } from '@/components/api-reference'
import { useTextFile } from '@/features/files/api'
import { errorText } from '@/lib/utils'
import type { KnowledgeItemWithFile } from '@/types/knowledge-item'
import type { ReadSpecification } from '../read-specification'
import { useSpecification } from '../use-specification'

const customCss = '.scalar-app { background: transparent !important; } .scalar-card { border-radius: 0.5rem; }'

/** The viewer's settings for a document read for it (see readSpecification), with its own title. */
export function referenceConfiguration(document: Record<string, unknown>, itemTitle: string, documentTitle: string | undefined) {
  return {
    theme: 'default',
    layout: 'modern',
    showSidebar: true,
    hideClientButton: true,
    hideDownloadButton: true,
    hideTestRequestButton: true,
    hideSearch: false,
    hideDarkModeToggle: true,
    withDefaultFonts: false,
    persistAuth: false,
    isEditable: false,
    isLoading: false,
    hideModels: false,
    content: document,
    title: itemTitle || documentTitle || 'OpenAPI Specification',
    customCss,
  }
}

/**
 * Where the viewer reads a large document from; nothing is served there, the
 * page answers for it. A relative address on purpose: for a document without
 * servers the viewer offers the origin of an absolute one as the server (it
 * would offer the program's internal address); from a relative one it falls
 * back to what it does for a document handed over whole.
 */
export const DOCUMENT_ADDRESS = 'openapi-document'
let handedOver = 0

/**
 * The settings for a large document: instead of the document itself, an
 * address the viewer reads it from, answered in a later task. Given the
 * document, the viewer draws itself, works through the document and draws
 * it in one stretch in which the page answers nothing; reading from an
 * address, it draws itself first and the page gets its turn before the
 * document is worked through. Each reading gets addresses of its own, so a
 * running viewer handed another document reads it anew. Other addresses go
 * to the page's own fetch.
 */
function handedOverLater<T extends { content: unknown }>(configurations: T[]) {
  const reading = ++handedOver
  const documents = new Map<string, unknown>()
  const fetchLater = (input: RequestInfo | URL, init?: RequestInit): Promise<Response> => {
    const address = typeof input === 'string' ? input : input instanceof URL ? input.href : input.url
    // The address as given, or made absolute against the page's.
    const key = [...documents.keys()].find((own) => address === own || address.endsWith(`/${own}`))
    if (key === undefined) return fetch(input, init)
    const text = JSON.stringify(documents.get(key))
    return new Promise((resolve) => setTimeout(() => resolve(new Response(text, { headers: { 'Content-Type': 'application/json' } })), 0))
  }
  return configurations.map(({ content, ...configuration }, index) => {
    const url = `${DOCUMENT_ADDRESS}/${reading}/${index}.json`
    documents.set(url, content)
    return { ...configuration, url, fetch: fetchLater }
  })
}

/**
 * The viewer's settings for a read specification: one configuration for a
 * document handed over whole; for a large one, a configuration per part,
 * listed under the part's name, each with the table's settings.
 */
export function viewerConfiguration(read: Extract<ReadSpecification, { ok: true }>, itemTitle: string) {
  const whole = referenceConfiguration(read.document, itemTitle, read.title)
  if (!read.large) return whole
  if (read.parts === null) return handedOverLater([whole])[0]
  return handedOverLater(read.parts.map((part) => ({ ...referenceConfiguration(part.document, itemTitle, read.title), title: part.name })))
}

function filePathOf(item: KnowledgeItemWithFile): string {
  const path = item.file?.filePath
  return typeof path === 'string' ? path : ''
}

export function SpecificationError({ message, filePath }: { message: string; filePath: string }) {
  return (
    <div role="alert" className="flex flex-col items-center gap-2 rounded-md border border-destructive/40 p-8 text-center">
      <AlertCircle className="size-10 text-destructive" />
      <h3 className="text-lg font-semibold">Error Loading Specification</h3>
      <p className="max-w-xl text-sm break-words text-muted-foreground">{message}</p>
      <p className="text-xs text-muted-foreground">Data source: {filePath ? 'File' : 'Content'}</p>
      {filePath && <code className="font-mono text-xs break-all">{filePath}</code>}
    </div>
  )
}

function Loading({ text }: { text: string }) {
  return (
    <div className="flex flex-col items-center gap-2 p-8 text-center" data-testid="openapi-loading">
      <Loader2 className="size-8 animate-spin text-blue-500" />
      <h3 className="font-semibold">Loading OpenAPI Specification</h3>
      <p className="text-sm text-muted-foreground">{text}</p>
    </div>
  )
}

/** Everything of an OpenAPI item's view below its header: the parsed specification in the reference viewer. */
export function OpenApiSpecification({ item }: { item: KnowledgeItemWithFile }) {
  const { knowledgeItem } = item
  const filePath = filePathOf(item)
  const file = useTextFile(filePath, filePath !== '')
  const content = knowledgeItem.content ?? ''
  const text = content !== '' ? content : filePath ? (file.data ?? '') : ''
  const format = knowledgeItem.format || 'yaml'
  const parsed = useSpecification(text, format)
  const configuration = React.useMemo(
    () => (parsed !== null && parsed !== 'reading' && parsed.ok ? viewerConfiguration(parsed, knowledgeItem.title) : null),
    [parsed, knowledgeItem.title],
  )

  let body: React.ReactNode
  if (content === '' && filePath && file.isLoading) {
    body = <Loading text="Reading specification from file..." />
  } else if (content === '' && filePath && file.isError) {
    body = <SpecificationError message={`Failed to read file: ${errorText(file.error)}`} filePath={filePath} />
  } else if (parsed === 'reading') {
    body = <Loading text="Reading the specification..." />
  } else if (parsed && !parsed.ok) {
    body = <SpecificationError message={parsed.message} filePath={filePath} />
  } else if (!configuration) {
    body = (
      <div className="flex flex-col items-center gap-2 p-8 text-center">
        <FileText className="size-10 text-muted-foreground" />
        <h3 className="font-semibold">No OpenAPI Specification</h3>
        <p className="text-sm text-muted-foreground">No content or file available to display.</p>
      </div>
    )
  } else {
    body = (
      <div className="overflow-hidden rounded-lg border">
        <ApiReferenceViewer configuration={configuration} />
      </div>
    )
  }
  return (
    <div data-testid="openapi-specification" className="overflow-y-auto md:max-h-[400px] lg:max-h-[1000px]">
      {body}
    </div>
  )
}
