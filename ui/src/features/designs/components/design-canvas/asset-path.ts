// Must run before the canvas module: the canvas reads this when it builds
// its font faces, and the fonts are shipped with the interface.
declare global {
  interface Window {
    EXCALIDRAW_ASSET_PATH?: string | string[]
  }
}

window.EXCALIDRAW_ASSET_PATH = `${window.location.origin}/excalidraw/`

export {}
