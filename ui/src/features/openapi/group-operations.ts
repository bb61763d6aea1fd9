import type { OpenApiDocument } from './parse-openapi'

// The reference viewer renders every operation that is not inside a collapsed
// group in one go, and a thousand operations keep the page busy for minutes.
// Its groups are the document's tags: when there are several, all but the
// first start collapsed and render their operations only when opened. So a
// large document is shown with its operations in groups of a bounded size: a
// tag with more operations is split into numbered parts, and untagged
// operations are gathered into numbered groups of their own. Only the copy
// handed to the viewer changes; the stored text stays as written.

/** Documents with more operations than this are shown in bounded groups. */
export const LARGE_DOCUMENT_OPERATIONS = 100
/** At most this many operations render at once when a group opens. */
export const OPERATIONS_PER_GROUP = 25

const METHODS = ['get', 'put', 'post', 'delete', 'options', 'head', 'patch', 'trace']

type Mapping = Record<string, unknown>
type Operation = { path: string; method: string; value: Mapping }

const isMapping = (value: unknown): value is Mapping => typeof value === 'object' && value !== null && !Array.isArray(value)

function operationsOf(paths: Mapping): Operation[] {
  const found: Operation[] = []
  for (const [path, item] of Object.entries(paths)) {
    if (!isMapping(item)) continue
    for (const method of Object.keys(item)) {
      const value = item[method]
      if (METHODS.includes(method.toLowerCase()) && isMapping(value)) found.push({ path, method, value })
    }
  }
  return found
}

function firstTagOf(operation: Mapping): string | null {
  const tags = operation.tags
  if (!Array.isArray(tags)) return null
  const name = tags.find((tag) => typeof tag === 'string' && tag !== '')
  return typeof name === 'string' ? name : null
}

/** A group's operations in consecutive parts of at most OPERATIONS_PER_GROUP, named "Base (1–25)" and on. */
function partsOf(group: Operation[], base: string): { name: string; operations: Operation[] }[] {
  const parts = []
  for (let start = 0; start < group.length; start += OPERATIONS_PER_GROUP) {
    const end = Math.min(start + OPERATIONS_PER_GROUP, group.length)
    parts.push({ name: `${base} (${start + 1}–${end})`, operations: group.slice(start, end) })
  }
  return parts
}

/**
 * The document as the viewer should get it: unchanged up to
 * LARGE_DOCUMENT_OPERATIONS operations, else with every operation in exactly
 * one group of at most OPERATIONS_PER_GROUP. The document passed in is not
 * modified.
 */
export function groupedForViewing(document: OpenApiDocument): OpenApiDocument {
  if (!isMapping(document.paths)) return document
  const operations = operationsOf(document.paths)
  if (operations.length <= LARGE_DOCUMENT_OPERATIONS) return document

  const declared = new Map<string, Mapping>()
  for (const tag of Array.isArray(document.tags) ? document.tags : []) {
    if (isMapping(tag) && typeof tag.name === 'string' && !declared.has(tag.name)) declared.set(tag.name, tag)
  }
  // Groups in the order the viewer lists tags: declared ones first, then as
  // operations name them; untagged operations come after every tag.
  const members = new Map<string, Operation[]>([...declared.keys()].map((name) => [name, []]))
  const untagged: Operation[] = []
  for (const operation of operations) {
    const tag = firstTagOf(operation.value)
    if (tag === null) untagged.push(operation)
    else {
      const group = members.get(tag)
      if (group) group.push(operation)
      else members.set(tag, [operation])
    }
  }

  const tags: Mapping[] = []
  const renamed = new Map<string, string[]>()
  const assigned = new Map<Mapping, string>()
  const place = (group: Operation[], name: string, tag: Mapping) => {
    tags.push(tag)
    for (const operation of group) assigned.set(operation.value, name)
  }
  for (const [name, group] of members) {
    const original = declared.get(name) ?? { name }
    if (group.length <= OPERATIONS_PER_GROUP) {
      place(group, name, original)
      renamed.set(name, [name])
      continue
    }
    const base = typeof original['x-displayName'] === 'string' && original['x-displayName'] !== '' ? original['x-displayName'] : name
    const parts = partsOf(group, base)
    parts.forEach((part, index) =>
      place(part.operations, part.name, index === 0 && original.description !== undefined ? { name: part.name, description: original.description } : { name: part.name }),
    )
    renamed.set(name, parts.map((part) => part.name))
  }
  for (const part of partsOf(untagged, 'Operations')) place(part.operations, part.name, { name: part.name })

  const paths: Mapping = {}
  for (const [path, item] of Object.entries(document.paths)) {
    if (!isMapping(item)) {
      paths[path] = item
      continue
    }
    const copy: Mapping = { ...item }
    for (const method of Object.keys(item)) {
      const value = item[method]
      const name = isMapping(value) ? assigned.get(value) : undefined
      if (name !== undefined && isMapping(value)) copy[method] = { ...value, tags: [name] }
    }
    paths[path] = copy
  }

  const grouped: OpenApiDocument = { ...document, tags, paths }
  // Navigation groups name tags; they follow a split tag into its parts.
  const tagGroups = document['x-tagGroups']
  if (Array.isArray(tagGroups)) {
    grouped['x-tagGroups'] = tagGroups.map((group) =>
      isMapping(group) && Array.isArray(group.tags)
        ? { ...group, tags: group.tags.flatMap((name) => (typeof name === 'string' ? (renamed.get(name) ?? [name]) : [name])) }
        : group,
    )
  }
  return grouped
}
