import * as React from 'react'
import { useQuery } from '@tanstack/react-query'
import { AlertCircle } from 'lucide-react'
import { DesignViewer } from './design-canvas'
import { Skeleton } from '@/components/ui/skeleton'
import { useJsonFile } from '@/features/files/api'
import { bytesToDataUrl, readBinaryFile } from '@/lib/platform'
import type { KnowledgeItemWithFile } from '@/types/knowledge-item'
import { fileNameOf, imageTypeOf } from '../design-format'
import { parseDrawingText, readStoredDrawing, type StoredDrawing } from '../drawing-document'

const FRESH_FOR_MS = 300_000

function stringField(record: Record<string, unknown> | null | undefined, key: string): string {
  const value = record?.[key]
  return typeof value === 'string' ? value : ''
}

export function DesignLoadError({ filePath }: { filePath: string }) {
  return (
    <div role="alert" className="flex flex-col items-center gap-2 rounded-md border border-destructive/40 p-8 text-center" data-testid="design-load-error">
      <AlertCircle className="size-10 text-destructive" />
      <h3 className="text-lg font-semibold">Error Loading Design</h3>
      <p className="text-xs text-muted-foreground">Data source: {filePath ? 'File' : 'Content'}</p>
      {filePath && <code className="font-mono text-xs break-all">{filePath}</code>}
    </div>
  )
}

function EmptyDesign() {
  return (
    <div className="flex h-full flex-col items-center justify-center gap-1 text-center">
      <p className="font-medium">No design content available</p>
      <p className="text-sm text-muted-foreground">This design appears to be empty</p>
    </div>
  )
}

/** A stored picture design, read as bytes and shown as an image. */
function ImageDesign({ filePath, type, alt }: { filePath: string; type: string; alt: string }) {
  const image = useQuery({
    queryKey: ['binaryFile', filePath],
    queryFn: async () => bytesToDataUrl(await readBinaryFile(filePath), type),
    staleTime: FRESH_FOR_MS,
  })
  if (image.isError) return <DesignLoadError filePath={filePath} />
  return image.isLoading ? (
    <Skeleton className="h-full w-full" />
  ) : (
    <img src={image.data} alt={alt} className="h-full w-full object-contain" data-testid="design-image" />
  )
}

/**
 * The body of a design's view: the stored drawing (or picture) in a box
 * 600 pixels high, with `header` above it. A drawing that cannot be read
 * shows the error panel alone.
 */
export function DesignViewBody({ item, header }: { item: KnowledgeItemWithFile; header: React.ReactNode }) {
  const file = item.file as Record<string, unknown> | null
  const filePath = stringField(file, 'filePath')
  const imageType = imageTypeOf(stringField(file, 'originalName') || fileNameOf(filePath))
  const isImage = filePath !== '' && imageType !== null
  const json = useJsonFile<unknown>(filePath, filePath !== '' && !isImage)
  const content = item.knowledgeItem.content ?? ''

  // One drawing per read: the viewer takes a new drawing as a new scene.
  const stored = React.useMemo<StoredDrawing>(
    () => (isImage ? { kind: 'empty' } : filePath ? readStoredDrawing(json.data) : content ? parseDrawingText(content) : { kind: 'empty' }),
    [isImage, filePath, json.data, content],
  )
  const drawing: StoredDrawing | 'loading' | 'failed' =
    filePath && !isImage && json.isLoading ? 'loading' : filePath && !isImage && json.isError ? 'failed' : stored

  if (drawing === 'failed' || (typeof drawing === 'object' && drawing.kind === 'invalid')) {
    return <DesignLoadError filePath={filePath} />
  }
  return (
    <div className="space-y-4" data-testid="design-view">
      {header}
      <div className="h-[600px] overflow-hidden rounded-md border">
        {isImage ? (
          <ImageDesign filePath={filePath} type={imageType} alt={item.knowledgeItem.title} />
        ) : drawing === 'loading' ? (
          <Skeleton className="h-full w-full" />
        ) : drawing.kind === 'scene' ? (
          <DesignViewer key={item.knowledgeItem.id} initialData={drawing} />
        ) : (
          <EmptyDesign />
        )}
      </div>
    </div>
  )
}
