// Which modules the start-up script carries, and how many bytes each adds:
// written beside the output folder (never into it, as everything in it is
// embedded) for tools/measure-size.mjs to list.
import { writeFileSync } from 'node:fs'
import path from 'node:path'
import type { Plugin } from 'vite'

export interface EntryReport {
  entry: string
  modules: { id: string; bytes: number }[]
}

/** The file name the report for output folder `outDir` is written to. */
export function entryReportPath(outDir: string): string {
  return `${path.resolve(outDir).replace(/[\\/]+$/, '')}.modules.json`
}

// Module ids are absolute paths; keep them readable and free of the machine.
function shortId(id: string, root: string): string {
  const clean = id.replace(/^\0/, '').replace(/\?.*$/, '')
  const inModules = clean.lastIndexOf('/node_modules/')
  if (inModules >= 0) return clean.slice(inModules + '/node_modules/'.length)
  return path.relative(root, clean)
}

export function entryReport(): Plugin {
  let outDir = 'dist'
  let root = process.cwd()
  return {
    name: 'quillvane-entry-report',
    apply: 'build',
    configResolved(config) {
      root = config.root
      outDir = path.resolve(config.root, config.build.outDir)
    },
    writeBundle(_options, bundle) {
      const entry = Object.values(bundle).find((file) => file.type === 'chunk' && file.isEntry)
      if (!entry || entry.type !== 'chunk') return
      const modules = Object.entries(entry.modules)
        .map(([id, info]) => ({ id: shortId(id, root), bytes: info.renderedLength }))
        .filter((m) => m.bytes > 0)
        .sort((a, b) => b.bytes - a.bytes)
      const report: EntryReport = { entry: entry.fileName, modules }
      writeFileSync(entryReportPath(outDir), `${JSON.stringify(report, null, 1)}\n`)
    },
  }
}
