// Build steps that keep the drawing canvas and the API reference viewer
// inside the program: nothing of either may reach an outside host, and the
// reference viewer's style sheet must not restyle the rest of the interface.
import { readdirSync, readFileSync } from 'node:fs'
import path from 'node:path'
import postcss, { type Rule } from 'postcss'
import type { Plugin } from 'vite'

/** Where the canvas's fonts are served from inside the program. */
export const EXCALIDRAW_ASSET_DIR = 'excalidraw'

function filesBelow(dir: string): string[] {
  return readdirSync(dir, { withFileTypes: true }).flatMap((entry) => {
    const full = path.join(dir, entry.name)
    return entry.isDirectory() ? filesBelow(full) : [full]
  })
}

/**
 * The canvas loads its fonts from `window.EXCALIDRAW_ASSET_PATH` and then from
 * a public CDN as the last resort. The fonts are shipped with the interface,
 * and the last resort is pointed at them too.
 */
export function excalidrawOffline(nodeModules: string): Plugin {
  const fonts = path.join(nodeModules, '@excalidraw/excalidraw/dist/prod/fonts')
  const cdn = '`https://esm.sh/'
  let patched = false
  return {
    name: 'quillvane-excalidraw-offline',
    transform(code, id) {
      if (!id.includes('@excalidraw/excalidraw/dist/') || !code.includes('ASSETS_FALLBACK_URL')) return null
      const start = code.indexOf(cdn)
      const endMark = '/dist/prod/`'
      const end = start < 0 ? -1 : code.indexOf(endMark, start)
      if (start < 0 || end < 0) this.error('the drawing canvas no longer has the font fallback address this build replaces')
      patched = true
      return {
        code: `${code.slice(0, start)}(window.location.origin+"/${EXCALIDRAW_ASSET_DIR}/")${code.slice(end + endMark.length)}`,
        map: null,
      }
    },
    generateBundle(_options, bundle) {
      const canvasBuilt = Object.values(bundle).some((c) => c.type === 'chunk' && c.code.includes('EXCALIDRAW_ASSET_PATH'))
      if (!canvasBuilt) return
      if (!patched) this.error('the drawing canvas was built without its font fallback replaced')
      for (const chunk of Object.values(bundle)) {
        if (chunk.type === 'chunk' && chunk.code.includes('https://esm.sh/')) this.error(`${chunk.fileName} still names esm.sh`)
      }
      for (const file of filesBelow(fonts)) {
        this.emitFile({
          type: 'asset',
          fileName: `${EXCALIDRAW_ASSET_DIR}/fonts/${path.relative(fonts, file).split(path.sep).join('/')}`,
          source: readFileSync(file),
        })
      }
    },
  }
}

/** The class of the element the reference viewer is mounted in. */
export const API_REFERENCE_SCOPE = 'qv-api-reference'
// The viewer's own trees: its root inside our element, and the wrappers of
// the pieces it moves to the end of the page (menus, dialogs).
const scope = `:where(.${API_REFERENCE_SCOPE}, .scalar-app)`

function firstCompound(selector: string): string {
  const match = /^[^\s>+~]+/.exec(selector.trim())
  return match ? match[0] : ''
}

/** One selector of the viewer's style sheet, confined to the viewer. */
export function scopeSelector(selector: string): string | null {
  const s = selector.trim()
  if (/^(html|body)$/.test(s)) return null
  if (/^(:root|:host)$/.test(s)) return scope
  const first = firstCompound(s)
  if (first.includes('.scalar-app')) return s
  // The viewer marks the page's body with its colour mode.
  if (/\.(dark|light)-mode\b/.test(first)) {
    const rest = s.slice(first.length).trim()
    return rest ? `${first} ${scope} ${rest}` : `${first} ${scope}`
  }
  return `${scope} ${s}`
}

export function scopeStyleSheet(css: string): string {
  const root = postcss.parse(css)
  root.walkRules((rule: Rule) => {
    let parent = rule.parent
    while (parent && parent.type !== 'root') {
      if (parent.type === 'atrule' && /keyframes$/i.test((parent as { name: string }).name)) return
      parent = parent.parent
    }
    const selectors = rule.selectors.map(scopeSelector).filter((s): s is string => s !== null)
    if (selectors.length === 0) rule.remove()
    else rule.selectors = selectors
  })
  return root.toString()
}

/**
 * The reference viewer offers the page's own origin as the API's server when
 * a document names none; for this program that is "quillvane://localhost",
 * which is no server at all. Only web origins are offered.
 */
export function scalarOffline(): Plugin {
  const fallback = 'return window.location.origin;'
  const webOnly = 'return /^https?:$/.test(window.location.protocol) ? window.location.origin : void 0;'
  const serverHelpers = ['@scalar/api-client/dist/v2/helpers/get-servers.js', '@scalar/oas-utils/dist/helpers/servers.js']
  let serversPatched = false
  return {
    name: 'quillvane-scalar-offline',
    enforce: 'pre',
    transform(code, id) {
      const file = id.split('?')[0]
      if (serverHelpers.some((h) => file.endsWith(h))) {
        if (!code.includes(fallback)) this.error(`${h(file)} no longer has the origin fallback this build replaces`)
        if (file.endsWith(serverHelpers[0])) serversPatched = true
        return { code: code.split(fallback).join(webOnly), map: null }
      }
      // The viewer's own sheet and the sheets its parts import (the agent's).
      if (/node_modules[\\/]@scalar[\\/].*\.css$/.test(file)) {
        return { code: scopeStyleSheet(code), map: null }
      }
      return null
    },
    generateBundle(_options, bundle) {
      const viewerBuilt = Object.values(bundle).some((c) => c.type === 'chunk' && c.code.includes('scalar:reload-references'))
      if (viewerBuilt && !serversPatched) this.error('the API reference viewer was built without its server fallback replaced')
    },
  }
}

function h(file: string): string {
  return file.slice(file.indexOf('@scalar/'))
}

/**
 * The reference viewer uses the same validation library as the interface's
 * start-up code. Shared, every part of it the viewer uses would be kept in
 * the entry script; the viewer gets a copy of its own in its lazy chunks.
 */
export function separateViewerZod(): Plugin {
  const marker = '?viewer-copy'
  const viewerPackage = /node_modules[\\/](@scalar|@ai-sdk|ai)[\\/]/
  const zodFile = /node_modules[\\/]zod[\\/]/
  return {
    name: 'quillvane-viewer-zod',
    enforce: 'pre',
    async resolveId(source, importer, options) {
      if (!importer) return null
      const fromCopy = importer.endsWith(marker)
      const fromViewer = viewerPackage.test(importer) && /^zod(\/|$)/.test(source)
      if (!fromCopy && !fromViewer) return null
      const resolved = await this.resolve(source, fromCopy ? importer.slice(0, -marker.length) : importer, { ...options, skipSelf: true })
      if (!resolved || resolved.external || !zodFile.test(resolved.id)) return null
      return resolved.id + marker
    },
    load(id) {
      return id.endsWith(marker) ? readFileSync(id.slice(0, -marker.length), 'utf8') : null
    },
  }
}
