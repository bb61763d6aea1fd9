import * as React from 'react'
import { Download, Eye, Grid3x3, Maximize, MoreHorizontal, Save } from 'lucide-react'
import { Button } from '@/components/ui/button'
import {
  DropdownMenu,
  DropdownMenuCheckboxItem,
  DropdownMenuContent,
  DropdownMenuItem,
  DropdownMenuSeparator,
  DropdownMenuTrigger,
} from '@/components/ui/dropdown-menu'
import { DesignCanvas, type DesignCanvasHandle, type DesignCanvasProps } from './design-canvas'

export interface DesignCanvasEditorProps extends Omit<DesignCanvasProps, 'viewModeEnabled' | 'zenModeEnabled' | 'gridModeEnabled' | 'theme'> {
  initialViewMode?: boolean
  initialZenMode?: boolean
  initialGridMode?: boolean
}

/** The canvas with its toolbar: exports, the three mode toggles and "Save Design". */
export function DesignCanvasEditor({ initialViewMode = false, initialZenMode = false, initialGridMode = false, ...rest }: DesignCanvasEditorProps) {
  const canvas = React.useRef<DesignCanvasHandle>(null)
  const [viewMode, setViewMode] = React.useState(initialViewMode)
  const [zenMode, setZenMode] = React.useState(initialZenMode)
  const [gridMode, setGridMode] = React.useState(initialGridMode)

  const toggles = [
    { label: 'View Mode', menuLabel: 'View mode', on: viewMode, set: setViewMode, icon: Eye },
    { label: 'Zen Mode', menuLabel: 'Zen mode', on: zenMode, set: setZenMode, icon: Maximize },
    { label: 'Grid Mode', menuLabel: 'Grid mode', on: gridMode, set: setGridMode, icon: Grid3x3 },
  ]

  return (
    <div className="flex h-full min-h-0 flex-col gap-2" data-testid="design-canvas-editor">
      <div className="flex items-center gap-2">
        <div className="hidden flex-wrap items-center gap-2 lg:flex">
          <Button variant="outline" size="sm" title="Export as PNG" onClick={() => canvas.current?.exportPng()}>
            <Download /> PNG
          </Button>
          <Button variant="outline" size="sm" title="Export as SVG" onClick={() => canvas.current?.exportSvg()}>
            <Download /> SVG
          </Button>
          <Button variant="outline" size="sm" title="Export as JSON" onClick={() => canvas.current?.exportExcalidraw()}>
            <Download /> JSON
          </Button>
          {toggles.map(({ label, on, set, icon: Icon }) => (
            <Button key={label} variant={on ? 'default' : 'outline'} size="sm" aria-pressed={on} onClick={() => set(!on)}>
              <Icon />
              {label}
            </Button>
          ))}
        </div>
        <div className="lg:hidden">
          <DropdownMenu>
            <DropdownMenuTrigger asChild>
              <Button variant="outline" size="sm" aria-label="Canvas options">
                <MoreHorizontal />
              </Button>
            </DropdownMenuTrigger>
            <DropdownMenuContent align="start">
              <DropdownMenuItem onSelect={() => canvas.current?.exportPng()}>Export to PNG</DropdownMenuItem>
              <DropdownMenuItem onSelect={() => canvas.current?.exportSvg()}>Export to SVG</DropdownMenuItem>
              <DropdownMenuItem onSelect={() => canvas.current?.exportExcalidraw()}>Export as Excalidraw</DropdownMenuItem>
              <DropdownMenuSeparator />
              {toggles.map(({ menuLabel, on, set }) => (
                <DropdownMenuCheckboxItem key={menuLabel} checked={on} onCheckedChange={(v) => set(v === true)}>
                  {menuLabel}
                </DropdownMenuCheckboxItem>
              ))}
            </DropdownMenuContent>
          </DropdownMenu>
        </div>
        <Button size="sm" className="ml-auto" onClick={() => canvas.current?.save()}>
          <Save /> Save Design
        </Button>
      </div>
      <div className="min-h-0 flex-1 overflow-hidden rounded-md border">
        <DesignCanvas ref={canvas} {...rest} viewModeEnabled={viewMode} zenModeEnabled={zenMode} gridModeEnabled={gridMode} theme="dark" />
      </div>
    </div>
  )
}
