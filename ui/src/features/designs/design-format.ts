// Design files: the accepted extensions, the names the drawing is saved and
// exported under, and how a picked file's name is read.

export const DesignFormat = {
  EXCALIDRAW: 'excalidraw',
  SVG: 'svg',
  PNG: 'png',
  JPG: 'jpg',
  PDF: 'pdf',
  PUML: 'puml',
  PLANTUML: 'plantuml',
  FIG: 'fig',
  OTHER: 'other',
} as const

export type DesignFormat = (typeof DesignFormat)[keyof typeof DesignFormat]

export const designFormats: readonly DesignFormat[] = Object.values(DesignFormat)

/** The accepted extensions as the form shows them. */
export const supportedDesignFormatsText = designFormats.join(', ')

/** The text after the last "/" or "\". */
export function fileNameOf(path: string): string {
  return path.slice(Math.max(path.lastIndexOf('/'), path.lastIndexOf('\\')) + 1)
}

/** The text after the last "." (the whole name when it has none), lower-cased. */
export function extensionOf(fileName: string): string {
  return fileName.slice(fileName.lastIndexOf('.') + 1).toLowerCase()
}

export function isSupportedDesignFile(fileName: string): boolean {
  return (designFormats as readonly string[]).includes(extensionOf(fileName))
}

/** The name without its last extension; a name without a dot stays whole. */
export function titleFromFileName(fileName: string): string {
  const dot = fileName.lastIndexOf('.')
  return dot > 0 ? fileName.slice(0, dot) : fileName
}

/** The name the save dialog proposes for a drawing with this title. */
export function defaultDrawingFileName(title: string, nowMs: number = Date.now()): string {
  if (title === '') return `design_${nowMs}.excalidraw`
  return `${title.replace(/[^A-Za-z0-9]/g, '_')}.excalidraw`
}

/** "design-" + the time in ISO 8601 with ":" and "." made "-", + the extension. */
export function exportFileName(extension: 'png' | 'svg' | 'excalidraw', now: Date = new Date()): string {
  return `design-${now.toISOString().replace(/[:.]/g, '-')}.${extension}`
}

// Designs the view shows as pictures, by extension.
const imageTypes: Record<string, string> = {
  png: 'image/png',
  jpg: 'image/jpeg',
  jpeg: 'image/jpeg',
  svg: 'image/svg+xml',
}

/** The image type of a stored design file, or null when it is not a picture. */
export function imageTypeOf(fileName: string): string | null {
  return imageTypes[extensionOf(fileName)] ?? null
}
