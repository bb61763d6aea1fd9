import type { OpenApiDocument } from './parse-openapi'

// The reference viewer renders every operation of an open group in one go,
// a quarter of a second or more for each real operation with its schemas,
// descriptions and examples, and in that time the page answers nothing. Its
// groups are the document's tags: when there are several, all but the first
// start collapsed and render their operations only when opened. So a large document is shown
// with its operations in groups of a bounded size: a tag with more
// operations is cut into numbered groups ("repos (1–2)", "repos (3–4)"), and
// untagged operations are gathered into numbered groups of their own. Only
// the copy handed to the viewer changes; the stored text stays as written.

/** Documents with more operations than this are large, whatever the size of their text. */
export const LARGE_DOCUMENT_OPERATIONS = 100
/** At most this many operations render at once when a group opens. */
export const OPERATIONS_PER_GROUP = 2
/** The name of the family of operations that name no tag. */
const UNTAGGED = 'Operations'

const METHODS = ['get', 'put', 'post', 'delete', 'options', 'head', 'patch', 'trace']

type Mapping = Record<string, unknown>
type Operation = { path: string; method: string; value: Mapping }
/** The operations of one tag (or of none), with the tag as the document declares it and the name its groups are numbered under. */
export type Family = { tag: Mapping; base: string; operations: Operation[] }
/** A group as handed to the viewer: its tag and its operations. */
export type Group = { tag: Mapping; operations: Operation[] }

export const isMapping = (value: unknown): value is Mapping => typeof value === 'object' && value !== null && !Array.isArray(value)

/** Whether a path item's entry is an operation (the rest are shared by its operations: parameters, servers and the like). */
const isOperation = (key: string, value: unknown): value is Mapping => METHODS.includes(key.toLowerCase()) && isMapping(value)

export function operationsOf(paths: Mapping): Operation[] {
  const found: Operation[] = []
  for (const [path, item] of Object.entries(paths)) {
    if (!isMapping(item)) continue
    for (const method of Object.keys(item)) {
      const value = item[method]
      if (isOperation(method, value)) found.push({ path, method, value })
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

/**
 * The document's operations by their first tag, in the order the viewer lists
 * tags: declared ones first (also those no operation names), then as
 * operations name them; the untagged family comes last when there is one.
 */
export function familiesOf(document: OpenApiDocument): Family[] {
  const declared = new Map<string, Mapping>()
  for (const tag of Array.isArray(document.tags) ? document.tags : []) {
    if (isMapping(tag) && typeof tag.name === 'string' && !declared.has(tag.name)) declared.set(tag.name, tag)
  }
  const members = new Map<string, Operation[]>([...declared.keys()].map((name) => [name, []]))
  const untagged: Operation[] = []
  for (const operation of isMapping(document.paths) ? operationsOf(document.paths) : []) {
    const tag = firstTagOf(operation.value)
    if (tag === null) untagged.push(operation)
    else {
      const group = members.get(tag)
      if (group) group.push(operation)
      else members.set(tag, [operation])
    }
  }
  const families: Family[] = []
  for (const [name, operations] of members) {
    const tag = declared.get(name) ?? { name }
    const display = tag['x-displayName']
    families.push({ tag, base: typeof display === 'string' && display !== '' ? display : name, operations })
  }
  if (untagged.length > 0) families.push({ tag: { name: UNTAGGED }, base: UNTAGGED, operations: untagged })
  return families
}

/** "Base (5–8)": the numbers count from the family's first operation. */
export const rangeName = (base: string, start: number, end: number) => `${base} (${start + 1}–${end})`

/**
 * The family's operations from `start` on, up to `count` of them, in groups of
 * at most OPERATIONS_PER_GROUP. A family that fits in one group keeps its tag;
 * otherwise each group is named by its range, the first group of the family
 * with the tag's description.
 */
export function groupsOf(family: Family, start = 0, count = family.operations.length): Group[] {
  const total = family.operations.length
  if (total <= OPERATIONS_PER_GROUP) return [{ tag: family.tag, operations: family.operations }]
  const groups: Group[] = []
  const last = Math.min(start + count, total)
  for (let from = start; from < last; from += OPERATIONS_PER_GROUP) {
    const to = Math.min(from + OPERATIONS_PER_GROUP, last)
    const name = rangeName(family.base, from, to)
    const tag = from === 0 && family.tag.description !== undefined ? { name, description: family.tag.description } : { name }
    groups.push({ tag, operations: family.operations.slice(from, to) })
  }
  return groups
}

/**
 * Path items holding only the given groups' operations, each naming its
 * group as its only tag; what a path item has besides operations (its
 * parameters, servers and the like) stays with every copy of it.
 */
export function pathsFor(paths: Mapping, groups: Group[]): Mapping {
  const result: Mapping = {}
  for (const { tag, operations } of groups) {
    for (const { path, method, value } of operations) {
      let copy = result[path]
      if (!isMapping(copy)) {
        copy = {}
        const item = paths[path]
        if (isMapping(item)) {
          for (const [key, shared] of Object.entries(item)) if (!isOperation(key, shared)) (copy as Mapping)[key] = shared
        }
        result[path] = copy
      }
      ;(copy as Mapping)[method] = { ...value, tags: [tag.name] }
    }
  }
  return result
}

/**
 * The whole document with every operation in exactly one group of at most
 * OPERATIONS_PER_GROUP: the document itself when every tag fits in one.
 * The document passed in is not modified.
 */
export function groupedForViewing(document: OpenApiDocument): OpenApiDocument {
  if (!isMapping(document.paths)) return document
  const families = familiesOf(document)
  if (families.every((family) => family.operations.length <= OPERATIONS_PER_GROUP)) return document

  const tags: Mapping[] = []
  const renamed = new Map<string, string[]>()
  const groups: Group[] = []
  for (const family of families) {
    const own = groupsOf(family)
    groups.push(...own)
    tags.push(...own.map((group) => group.tag))
    renamed.set(String(family.tag.name), own.map((group) => String(group.tag.name)))
  }

  const grouped = pathsFor(document.paths, groups)
  // Path items without operations stay as they are.
  const paths: Mapping = {}
  for (const [path, item] of Object.entries(document.paths)) paths[path] = grouped[path] ?? item

  const result: OpenApiDocument = { ...document, tags, paths }
  // Navigation groups name tags; they follow a split tag into its groups.
  const tagGroups = document['x-tagGroups']
  if (Array.isArray(tagGroups)) {
    result['x-tagGroups'] = tagGroups.map((group) =>
      isMapping(group) && Array.isArray(group.tags)
        ? { ...group, tags: group.tags.flatMap((name) => (typeof name === 'string' ? (renamed.get(name) ?? [name]) : [name])) }
        : group,
    )
  }
  return result
}
