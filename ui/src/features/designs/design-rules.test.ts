import { describe, expect, it } from 'vitest'
import {
  defaultDrawingFileName,
  exportFileName,
  extensionOf,
  fileNameOf,
  imageTypeOf,
  isSupportedDesignFile,
  supportedDesignFormatsText,
  titleFromFileName,
} from './design-format'
import { buildDrawingDocument, countVisibleElements, parseDrawingText, readStoredDrawing } from './drawing-document'

describe('design file names', () => {
  it.each([
    ['/home/ada/Plan.PNG', 'Plan.PNG', 'png', true, 'Plan'],
    ['C:\\Users\\ada\\board.excalidraw', 'board.excalidraw', 'excalidraw', true, 'board'],
    ['/tmp/notes.txt', 'notes.txt', 'txt', false, 'notes'],
    ['/tmp/other', 'other', 'other', true, 'other'],
    ['/tmp/archive.tar.SVG', 'archive.tar.SVG', 'svg', true, 'archive.tar'],
    ['/tmp/photo.jpeg', 'photo.jpeg', 'jpeg', false, 'photo'],
  ])('%s → name %s, extension %s, accepted %s, title %s', (path, name, extension, accepted, title) => {
    expect(fileNameOf(path)).toBe(name)
    expect(extensionOf(name)).toBe(extension)
    expect(isSupportedDesignFile(name)).toBe(accepted)
    expect(titleFromFileName(name)).toBe(title)
  })

  it('lists the supported formats in their order', () => {
    expect(supportedDesignFormatsText).toBe('excalidraw, svg, png, jpg, pdf, puml, plantuml, fig, other')
  })

  it.each([
    ['Plan A.1', 'Plan_A_1.excalidraw'],
    ['Ünïcode – plan', '_n_code___plan.excalidraw'],
    ['', 'design_1765700000000.excalidraw'],
  ])('the save dialog proposes a name for the title %j', (title, name) => {
    expect(defaultDrawingFileName(title, 1765700000000)).toBe(name)
  })

  it('export names carry no ":" or "." before the extension', () => {
    const at = new Date('2026-12-14T20:31:05.123Z')
    expect(exportFileName('png', at)).toBe('design-2026-12-14T20-31-05-123Z.png')
    expect(exportFileName('excalidraw', at)).toBe('design-2026-12-14T20-31-05-123Z.excalidraw')
  })

  it.each([
    ['a.png', 'image/png'],
    ['a.JPG', 'image/jpeg'],
    ['a.svg', 'image/svg+xml'],
    ['a.excalidraw', null],
    ['a.pdf', null],
  ])('%s shows as image type %s', (name, type) => {
    expect(imageTypeOf(name)).toBe(type)
  })
})

describe('drawing document', () => {
  it('writes the export settings over the canvas state and an empty file table when there is none', () => {
    const doc = buildDrawingDocument([{ id: 'a' }], { theme: 'light', exportBackground: false, zoom: { value: 2 } }, null)
    expect(doc).toEqual({
      type: 'excalidraw',
      version: 2,
      source: 'Quillvane',
      elements: [{ id: 'a' }],
      appState: { theme: 'dark', exportBackground: true, exportWithDarkMode: true, zoom: { value: 2 } },
      files: {},
    })
  })

  it('counts elements that are not deleted, so an erased canvas is empty', () => {
    expect(countVisibleElements([{ isDeleted: true }, { isDeleted: true }])).toBe(0)
    expect(countVisibleElements([{ isDeleted: true }, { isDeleted: false }, {}])).toBe(2)
    expect(countVisibleElements(undefined)).toBe(0)
  })

  it.each([
    ['null', null, 'empty'],
    ['an empty object', {}, 'empty'],
    ['a scene', { elements: [{ id: 'a' }], appState: { collaborators: {} }, files: {} }, 'scene'],
    ['a scene without app state', { elements: [] }, 'scene'],
    ['elements that are not a list', { elements: { a: 1 }, appState: {} }, 'invalid'],
    ['no elements at all', { appState: {} }, 'invalid'],
    ['an app state that is a list', { elements: [], appState: [] }, 'invalid'],
    ['an app state that is a text', { elements: [], appState: 'x' }, 'invalid'],
    ['files that are a list', { elements: [], files: [] }, 'invalid'],
    ['an element that is not an object', { elements: [1] }, 'invalid'],
    ['a list', [1, 2], 'invalid'],
    ['a number', 7, 'invalid'],
  ])('a stored drawing of %s is %s', (_name, value, kind) => {
    expect(readStoredDrawing(value).kind).toBe(kind)
  })

  it('turns the collaborator table back into a list and keeps the rest', () => {
    const read = readStoredDrawing({ elements: [], appState: { collaborators: { a: 1 }, gridSize: 20 } })
    expect(read).toEqual({ kind: 'scene', elements: [], appState: { collaborators: [], gridSize: 20 }, files: {} })
  })

  it('reads a kept drawing text and refuses a broken one', () => {
    const text = JSON.stringify(buildDrawingDocument([{ id: 'a' }], {}, {}))
    expect(parseDrawingText(text).kind).toBe('scene')
    expect(parseDrawingText('{"elements": [').kind).toBe('invalid')
  })
})
