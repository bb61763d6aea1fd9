import './asset-path'
import '@excalidraw/excalidraw/index.css'
import './design-canvas.css'
import * as React from 'react'
import { CaptureUpdateAction, Excalidraw, MainMenu, exportToSvg } from '@excalidraw/excalidraw'
import type { AppState, BinaryFiles, ExcalidrawImperativeAPI, ExcalidrawInitialDataState } from '@excalidraw/excalidraw/types'
import type { ExcalidrawElement } from '@excalidraw/excalidraw/element/types'
import { Loader2 } from 'lucide-react'
import { toast } from 'sonner'
import { exportFileName } from '../../design-format'
import {
  buildDrawingDocument,
  countVisibleElements,
  exportSettings,
  serializeDrawing,
  type DrawingDocument,
  type SceneAppState,
  type SceneElement,
  type SceneFiles,
} from '../../drawing-document'
import { downloadBlob, onDownloadReport } from '@/lib/platform'
import { renderDrawingPng } from './export-png'

export interface DrawingScene {
  elements: readonly SceneElement[]
  appState: SceneAppState
  files: SceneFiles
}

export interface DesignCanvasProps {
  initialData?: DrawingScene | null
  viewModeEnabled?: boolean
  zenModeEnabled?: boolean
  gridModeEnabled?: boolean
  theme?: 'dark' | 'light'
  onSave?: (drawingJson: string) => void
  onChange?: (elements: readonly SceneElement[], appState: SceneAppState, files: SceneFiles) => void
}

export interface DesignCanvasHandle {
  save(): Promise<void>
  exportPng(): Promise<void>
  exportSvg(): Promise<void>
  exportExcalidraw(): Promise<void>
}

/**
 * Reports where the canvas's downloads went: the host asks where to save
 * each one and reports the outcome. A cancelled save stays silent.
 */
function useDownloadReports(pending: React.RefObject<Map<string, string>>) {
  React.useEffect(
    () =>
      onDownloadReport((report) => {
        const title = pending.current.get(report.suggestedName)
        pending.current.delete(report.suggestedName)
        if (report.state === 'saved') toast.success(title ?? `Saved ${report.suggestedName}`, { description: report.path })
        else if (report.state === 'failed')
          toast.error(title ? 'Failed to export design' : `Failed to save ${report.suggestedName}`, { description: report.message })
      }),
    [pending],
  )
}

export const DesignCanvas = React.forwardRef<DesignCanvasHandle, DesignCanvasProps>(function DesignCanvas(
  { initialData, viewModeEnabled = false, zenModeEnabled = false, gridModeEnabled = false, theme = 'dark', onSave, onChange },
  ref,
) {
  const scene = React.useRef<DrawingScene>({
    elements: initialData?.elements ?? [],
    appState: initialData?.appState ?? {},
    files: initialData?.files ?? {},
  })
  const [preparing, setPreparing] = React.useState(false)
  const pendingDownloads = React.useRef(new Map<string, string>())
  useDownloadReports(pendingDownloads)

  const [startData] = React.useState<ExcalidrawInitialDataState>(() =>
    initialData
      ? ({ elements: initialData.elements, appState: initialData.appState, files: initialData.files } as ExcalidrawInitialDataState)
      : ({ appState: { exportWithDarkMode: true, exportBackground: true, theme } } as ExcalidrawInitialDataState),
  )

  const document = (): DrawingDocument => buildDrawingDocument(scene.current.elements, scene.current.appState, scene.current.files)
  const isEmpty = () => countVisibleElements(scene.current.elements) === 0

  const offer = (blob: Blob, name: string, doneText: string) => {
    pendingDownloads.current.set(name, doneText)
    downloadBlob(blob, name)
  }

  const exporting = async (run: () => Promise<void>) => {
    if (isEmpty()) {
      toast.error('Cannot export an empty design')
      return
    }
    try {
      await run()
    } catch (error) {
      console.error('Error exporting design:', error)
      toast.error('Failed to export design')
    }
  }

  React.useImperativeHandle(ref, () => ({
    async save() {
      if (isEmpty()) {
        toast.error('Cannot save an empty design')
        return
      }
      if (!onSave) {
        toast.error('Save functionality not configured')
        return
      }
      setPreparing(true)
      try {
        onSave(serializeDrawing(document()))
        toast.success('Design ready to save')
      } catch (error) {
        console.error('Error preparing design data:', error)
        toast.error('Failed to prepare design data')
      } finally {
        setPreparing(false)
      }
    },
    exportPng: () =>
      exporting(async () => {
        offer(await renderDrawingPng(document()), exportFileName('png'), 'Design exported as PNG')
      }),
    exportSvg: () =>
      exporting(async () => {
        const doc = document()
        const svg = await exportToSvg({
          elements: doc.elements as never,
          appState: { ...doc.appState, ...exportSettings } as never,
          files: doc.files as never,
        })
        const text = new XMLSerializer().serializeToString(svg)
        offer(new Blob([text], { type: 'image/svg+xml' }), exportFileName('svg'), 'Design exported as SVG')
      }),
    exportExcalidraw: () =>
      exporting(async () => {
        const blob = new Blob([serializeDrawing(document())], { type: 'application/vnd.excalidraw+json' })
        offer(blob, exportFileName('excalidraw'), 'Design exported as Excalidraw file')
      }),
  }))

  const handleChange = (elements: readonly ExcalidrawElement[], appState: AppState, files: BinaryFiles) => {
    scene.current = {
      elements: elements as unknown as SceneElement[],
      appState: appState as unknown as SceneAppState,
      files: files as unknown as SceneFiles,
    }
    onChange?.(scene.current.elements, scene.current.appState, scene.current.files)
  }

  return (
    <div className="relative h-full min-h-0 w-full" data-testid="design-canvas">
      <Excalidraw
        initialData={startData}
        onChange={handleChange}
        viewModeEnabled={viewModeEnabled}
        zenModeEnabled={zenModeEnabled}
        gridModeEnabled={gridModeEnabled}
        theme={theme}
        UIOptions={{
          canvasActions: {
            loadScene: true,
            export: { saveFileToDisk: true },
            saveToActiveFile: true,
            changeViewBackgroundColor: false,
            toggleTheme: false,
          },
          tools: { image: true },
        }}
      >
        <MainMenu>
          <MainMenu.DefaultItems.LoadScene />
          <MainMenu.DefaultItems.SaveAsImage />
          <MainMenu.DefaultItems.Export />
          <MainMenu.Separator />
          <MainMenu.DefaultItems.ClearCanvas />
        </MainMenu>
      </Excalidraw>
      {preparing && (
        <div className="absolute inset-0 z-50 flex items-center justify-center bg-background/70">
          <span className="flex items-center gap-2 text-sm">
            <Loader2 className="size-4 animate-spin" />
            Preparing design...
          </span>
        </div>
      )}
    </div>
  )
})

/** How much of the view a fitted scene fills: a margin round it, and never enlarged past its own size. */
const FIT = { fitToViewport: true, viewportZoomFactor: 0.9, maxZoom: 1, animate: false } as const

function viewerScene(initialData: DrawingScene, theme: 'dark' | 'light') {
  return {
    elements: initialData.elements,
    // A saved drawing keeps the selection it had in the editor; a view
    // that cannot edit draws no selection frame.
    appState: { ...initialData.appState, theme, viewModeEnabled: true, selectedElementIds: {}, selectedGroupIds: {} },
    files: initialData.files,
  }
}

/**
 * Fits the scene into the view once the canvas holds it and knows its own
 * size. The canvas takes its initial scene some frames after it hands out its
 * interface, and measures its box later still: a fit before both sees an
 * empty scene or a wrong size and leaves the drawing cut off.
 */
function fitWhenReady(api: ExcalidrawImperativeAPI, box: HTMLElement, elementCount: number): () => void {
  let frame = 0
  let tries = 0
  const attempt = () => {
    const state = api.getAppState()
    const ready =
      api.getSceneElements().length >= Math.min(elementCount, 1) &&
      box.clientWidth > 0 &&
      Math.abs(state.width - box.clientWidth) <= 1 &&
      Math.abs(state.height - box.clientHeight) <= 1
    if (ready || ++tries > 120) {
      if (api.getSceneElements().length > 0) api.scrollToContent(undefined, FIT)
      return
    }
    frame = requestAnimationFrame(attempt)
  }
  frame = requestAnimationFrame(attempt)
  return () => cancelAnimationFrame(frame)
}

/** A stored drawing shown read-only, fitted into the view. */
export function DesignViewer({ initialData, theme = 'dark' }: { initialData: DrawingScene; theme?: 'dark' | 'light' }) {
  const [api, setApi] = React.useState<ExcalidrawImperativeAPI | null>(null)
  const box = React.useRef<HTMLDivElement>(null)
  const [data] = React.useState<ExcalidrawInitialDataState>(
    () => ({ ...viewerScene(initialData, theme), scrollToContent: true }) as ExcalidrawInitialDataState,
  )
  // The canvas copies its initial scene once: a later drawing (another item
  // shown in the same place, or the same item read again) goes in as an update.
  const shown = React.useRef(initialData)
  React.useEffect(() => {
    if (!api || !box.current) return
    if (shown.current !== initialData) {
      shown.current = initialData
      const scene = viewerScene(initialData, theme)
      api.updateScene({ elements: scene.elements as never, appState: scene.appState as never, captureUpdate: CaptureUpdateAction.NEVER })
      const files = Object.values(scene.files)
      if (files.length > 0) api.addFiles(files as never)
    }
    return fitWhenReady(api, box.current, countVisibleElements(initialData.elements))
  }, [api, initialData, theme])
  return (
    <div ref={box} className="qv-design-viewer h-full w-full" data-testid="design-viewer">
      <Excalidraw
        excalidrawAPI={setApi}
        initialData={data}
        viewModeEnabled
        theme={theme}
        UIOptions={{
          canvasActions: {
            loadScene: false,
            export: false,
            saveToActiveFile: false,
            changeViewBackgroundColor: false,
            clearCanvas: false,
            toggleTheme: false,
            saveAsImage: false,
          },
          tools: { image: false },
          dockedSidebarBreakpoint: Number.MAX_SAFE_INTEGER,
        }}
        renderTopRightUI={() => null}
      />
    </div>
  )
}
