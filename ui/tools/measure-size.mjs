#!/usr/bin/env node
// Size of the built interface, unpacked and brotli-packed (as the asset table
// stores it), in total and for the entry chunk.
//
//   node tools/measure-size.mjs [dist]
import { readdirSync, readFileSync, statSync } from 'node:fs'
import path from 'node:path'
import { brotliCompressSync, constants } from 'node:zlib'

const root = path.resolve(process.argv[2] ?? 'dist')

function* files(dir) {
  for (const name of readdirSync(dir)) {
    const full = path.join(dir, name)
    if (statSync(full).isDirectory()) yield* files(full)
    else yield full
  }
}

const packed = (bytes) =>
  brotliCompressSync(bytes, { params: { [constants.BROTLI_PARAM_QUALITY]: 11, [constants.BROTLI_PARAM_SIZE_HINT]: bytes.length } }).length

let raw = 0
let brotli = 0
let count = 0
const rows = []
for (const file of files(root)) {
  const bytes = readFileSync(file)
  const b = packed(bytes)
  raw += bytes.length
  brotli += b
  count += 1
  rows.push([path.relative(root, file), bytes.length, b])
}
rows.sort((a, b) => b[1] - a[1])
const kb = (n) => `${(n / 1024).toFixed(1)} KiB`
for (const [name, r, b] of rows.slice(0, 8)) console.log(`${name.padEnd(48)} ${kb(r).padStart(12)} ${kb(b).padStart(12)}`)
console.log(`files: ${count}  unpacked: ${kb(raw)}  brotli: ${kb(brotli)}`)

// What the start-up script is made of, by package (or source folder), from
// the report the build writes beside the output folder.
let report
try {
  report = JSON.parse(readFileSync(`${root.replace(/[\\/]+$/, '')}.modules.json`, 'utf8'))
} catch {
  report = null
}
if (report) {
  const groups = new Map()
  for (const { id, bytes } of report.modules) {
    const parts = id.split('/')
    const key = id.startsWith('src/')
      ? parts.slice(0, Math.min(parts.length - 1, 3)).join('/')
      : parts[0].startsWith('@')
        ? parts.slice(0, 2).join('/')
        : parts[0]
    groups.set(key, (groups.get(key) ?? 0) + bytes)
  }
  const total = report.modules.reduce((sum, m) => sum + m.bytes, 0)
  console.log(`\n${report.entry}: ${kb(total)} of modules before minifying, largest parts:`)
  for (const [name, bytes] of [...groups].sort((a, b) => b[1] - a[1]).slice(0, 25))
    console.log(`  ${name.padEnd(46)} ${kb(bytes).padStart(12)}`)
}

// Every start waits for the start-up script; the screens' big libraries
// belong in lazy chunks (Vite's chunk warning is raised for those in
// vite.config.ts). A start-up script past 1 MiB fails the measurement.
const entryLimit = 1024 * 1024
if (report) {
  const entryBytes = statSync(path.join(root, report.entry)).size
  console.log(`\nstart-up script ${report.entry}: ${kb(entryBytes)} (limit ${kb(entryLimit)})`)
  if (entryBytes > entryLimit) {
    console.error(`the start-up script is ${kb(entryBytes)}, more than ${kb(entryLimit)}: move what the first screen does not need into a lazy chunk`)
    process.exitCode = 1
  }
}
