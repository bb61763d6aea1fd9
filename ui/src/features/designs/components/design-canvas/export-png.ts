import { exportToCanvas } from '@excalidraw/excalidraw'
import type { DrawingDocument } from '../../drawing-document'

export const PNG_WIDTH = 1920
export const PNG_HEIGHT = 1080

/** The scale that fits a scene of this size whole into the picture. */
export function fitScale(width: number, height: number, into = { width: PNG_WIDTH, height: PNG_HEIGHT }): number {
  if (width <= 0 || height <= 0) return 1
  return Math.min(into.width / width, into.height / height)
}

/**
 * Renders the drawing to a 1920×1080 PNG: the whole scene scaled to fit and
 * centred, the rest filled with the scene's background.
 */
export async function renderDrawingPng(document: DrawingDocument): Promise<Blob> {
  const scene = await exportToCanvas({
    // The canvas's own types are stricter than the stored document's.
    elements: document.elements as never,
    appState: document.appState as never,
    files: document.files as never,
    getDimensions: (width: number, height: number) => {
      const scale = fitScale(width, height)
      return {
        width: Math.max(1, Math.min(PNG_WIDTH, Math.round(width * scale))),
        height: Math.max(1, Math.min(PNG_HEIGHT, Math.round(height * scale))),
        scale,
      }
    },
  })
  const picture = window.document.createElement('canvas')
  picture.width = PNG_WIDTH
  picture.height = PNG_HEIGHT
  const context = picture.getContext('2d')
  if (!context) throw new Error('No 2D drawing context')
  // The scene's edge is its padding, painted in the background colour.
  const [r, g, b, a] = scene.getContext('2d')?.getImageData(0, 0, 1, 1).data ?? [255, 255, 255, 255]
  context.fillStyle = `rgba(${r}, ${g}, ${b}, ${a / 255})`
  context.fillRect(0, 0, PNG_WIDTH, PNG_HEIGHT)
  context.drawImage(scene, Math.floor((PNG_WIDTH - scene.width) / 2), Math.floor((PNG_HEIGHT - scene.height) / 2))
  return new Promise((resolve, reject) =>
    picture.toBlob((blob) => (blob ? resolve(blob) : reject(new Error('The picture could not be encoded'))), 'image/png'),
  )
}
