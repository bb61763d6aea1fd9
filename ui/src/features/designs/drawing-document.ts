// The drawing document: the JSON text a drawing is saved and exported as (the
// canvas's scene file format), and the checks a stored drawing passes before
// a canvas is given it.

export type SceneElement = { isDeleted?: boolean } & Record<string, unknown>
export type SceneAppState = Record<string, unknown>
export type SceneFiles = Record<string, unknown>

export interface DrawingDocument {
  type: 'excalidraw'
  version: 2
  source: 'Quillvane'
  elements: readonly SceneElement[]
  appState: SceneAppState
  files: SceneFiles
}

/** The settings every saved or exported drawing carries over the canvas's own. */
export const exportSettings = { exportWithDarkMode: true, exportBackground: true, theme: 'dark' } as const

export function buildDrawingDocument(
  elements: readonly SceneElement[],
  appState: SceneAppState,
  files: SceneFiles | null | undefined,
): DrawingDocument {
  return {
    type: 'excalidraw',
    version: 2,
    source: 'Quillvane',
    elements,
    appState: { ...appState, ...exportSettings },
    files: files ?? {},
  }
}

export function serializeDrawing(document: DrawingDocument): string {
  return JSON.stringify(document)
}

/** Elements still on the canvas: an erased element stays in the list marked deleted. */
export function countVisibleElements(elements: readonly SceneElement[] | null | undefined): number {
  return (elements ?? []).filter((element) => !element?.isDeleted).length
}

const isObject = (value: unknown): value is Record<string, unknown> =>
  typeof value === 'object' && value !== null && !Array.isArray(value)

export type StoredDrawing =
  | { kind: 'empty' }
  | { kind: 'scene'; elements: SceneElement[]; appState: SceneAppState; files: SceneFiles }
  | { kind: 'invalid' }

/**
 * Reads a stored drawing. Nothing or an empty object is an empty drawing; a
 * scene needs its elements as a list and, when present, its app state and
 * files as objects. The canvas's collaborator table turns into an object in
 * JSON, and the canvas needs it back as a list.
 */
export function readStoredDrawing(value: unknown): StoredDrawing {
  if (value === null || value === undefined) return { kind: 'empty' }
  if (!isObject(value)) return { kind: 'invalid' }
  if (Object.keys(value).length === 0) return { kind: 'empty' }
  const { elements, appState, files } = value
  if (!Array.isArray(elements)) return { kind: 'invalid' }
  if (appState !== undefined && appState !== null && !isObject(appState)) return { kind: 'invalid' }
  if (files !== undefined && files !== null && !isObject(files)) return { kind: 'invalid' }
  if (!elements.every(isObject)) return { kind: 'invalid' }
  const state: SceneAppState = { ...(appState ?? {}) }
  if (!Array.isArray(state.collaborators)) state.collaborators = []
  return { kind: 'scene', elements: elements as SceneElement[], appState: state, files: files ?? {} }
}

/** Reads a drawing document's JSON text (as kept by the create page). */
export function parseDrawingText(text: string): StoredDrawing {
  try {
    return readStoredDrawing(JSON.parse(text))
  } catch {
    return { kind: 'invalid' }
  }
}
