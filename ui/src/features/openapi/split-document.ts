import { familiesOf, groupsOf, isMapping, pathsFor, rangeName } from './group-operations'
import type { OpenApiDocument } from './parse-openapi'

// The reference viewer works through a whole document on the page's thread
// before it shows anything (copies, converts, bundles and checks it, then
// builds its navigation): for a document of a few hundred operations that is
// seconds in which the page answers nothing. Given a list of documents it
// works only through the one on show and takes up another when the reader
// picks it. So a large document is handed over as small documents of a
// bounded number of operations of one tag each, with only the components
// they use. Further documents keep every model, a bounded number at a time,
// and the webhooks, so nothing of the original is out of reach.

type Mapping = Record<string, unknown>

/** A document handed to the viewer on its own, with the name its entry in the viewer's document list shows. */
export type DocumentPart = { name: string; document: OpenApiDocument }

/** The name of the parts that keep every model, MODELS_PER_PART at a time, and of the one with the webhooks. */
export const MODELS_PART = 'Models'
export const WEBHOOKS_PART = 'Webhooks'
/** Models handed over in one part: each part also carries the components its models use. */
export const MODELS_PER_PART = 25
/** Operations handed over in one part, in groups of at most OPERATIONS_PER_GROUP. */
export const OPERATIONS_PER_PART = 12

/** "#/components/schemas/Pet/properties/a" → ["schemas", "Pet"]; null for a reference that names no component. */
function componentOf(reference: string): [string, string] | null {
  if (!reference.startsWith('#/components/')) return null
  const [section, name] = reference.slice('#/components/'.length).split('/')
  if (!section || name === undefined || name === '') return null
  const unescape = (segment: string) => segment.replace(/~1/g, '/').replace(/~0/g, '~')
  let decoded: string
  try {
    decoded = decodeURIComponent(unescape(name))
  } catch {
    decoded = unescape(name)
  }
  return [unescape(section), decoded]
}

/**
 * Every component reached from the given values through local references,
 * followed from component to component, as section → names. A reference
 * into the document outside its components cannot be followed into a part:
 * it makes the answer null.
 */
export function reachableComponents(document: OpenApiDocument, roots: unknown[]): Map<string, Set<string>> | null {
  const components = isMapping(document.components) ? document.components : {}
  const reached = new Map<string, Set<string>>()
  const seen = new Set<object>()
  const pending: unknown[] = [...roots]
  while (pending.length > 0) {
    const value = pending.pop()
    if (typeof value !== 'object' || value === null || seen.has(value)) continue
    seen.add(value)
    if (Array.isArray(value)) {
      for (const element of value) pending.push(element)
      continue
    }
    for (const [key, inner] of Object.entries(value)) {
      if (key === '$ref' && typeof inner === 'string' && inner.startsWith('#')) {
        if (inner === '#') return null
        const target = componentOf(inner)
        if (target === null) return null
        const [section, name] = target
        const names = reached.get(section) ?? new Set<string>()
        reached.set(section, names)
        if (names.has(name)) continue
        names.add(name)
        const table = components[section]
        if (isMapping(table) && Object.prototype.hasOwnProperty.call(table, name)) pending.push(table[name])
      } else {
        pending.push(inner)
      }
    }
  }
  return reached
}

/** The components table cut down to what was reached; security schemes are named by requirements, not referenced, and all stay. */
function componentsFor(document: OpenApiDocument, reached: Map<string, Set<string>>): Mapping | undefined {
  if (!isMapping(document.components)) return undefined
  const kept: Mapping = {}
  for (const [section, table] of Object.entries(document.components)) {
    if (section === 'securitySchemes' || !isMapping(table)) {
      kept[section] = table
      continue
    }
    const names = reached.get(section)
    if (!names) continue
    const subset: Mapping = {}
    for (const name of Object.keys(table)) if (names.has(name)) subset[name] = table[name]
    kept[section] = subset
  }
  return kept
}

/** Keys that each part carries as the whole document has them (servers, security, info and the like). */
const PER_PART_EXCLUDED = new Set(['paths', 'tags', 'components', 'webhooks', 'x-tagGroups'])

/**
 * A large document as documents of at most OPERATIONS_PER_PART operations,
 * each from one tag, in the order of its tags, with its operations in groups
 * (see groupsOf) and only the components they use; then the parts with the
 * models and the one with the webhooks. A part is named by its tag, and by
 * its range when the tag needs several ("repos (13–24)"). Null when the
 * document is not worth cutting (fewer than two parts) or cannot be cut
 * safely (a reference outside the components). The document passed in is
 * not modified; parts share its values.
 */
export function splitForViewing(document: OpenApiDocument): DocumentPart[] | null {
  if (!isMapping(document.paths)) return null
  const common: Mapping = {}
  for (const [key, value] of Object.entries(document)) if (!PER_PART_EXCLUDED.has(key)) common[key] = value

  const parts: DocumentPart[] = []
  for (const family of familiesOf(document)) {
    const total = family.operations.length
    for (let start = 0; start < total; start += OPERATIONS_PER_PART) {
      const groups = groupsOf(family, start, OPERATIONS_PER_PART)
      const paths = pathsFor(document.paths, groups)
      const reached = reachableComponents(document, [paths, common])
      if (reached === null) return null
      const part: Mapping = { ...common, tags: groups.map((group) => group.tag), paths }
      const components = componentsFor(document, reached)
      if (components !== undefined) part.components = components
      const name = total <= OPERATIONS_PER_PART ? family.base : rangeName(family.base, start, Math.min(start + OPERATIONS_PER_PART, total))
      parts.push({ name, document: part as OpenApiDocument })
    }
  }

  const models = modelParts(document, common)
  if (models === null) return null
  parts.push(...models)
  return parts.length < 2 ? null : parts
}

/**
 * Every model of the document, MODELS_PER_PART at a time with the
 * components they use, and the webhooks with theirs: one part with all the
 * models would keep the viewer as busy as the whole document.
 */
function modelParts(document: OpenApiDocument, common: Mapping): DocumentPart[] | null {
  const parts: DocumentPart[] = []
  const schemas = isMapping(document.components) && isMapping(document.components.schemas) ? document.components.schemas : {}
  const names = Object.keys(schemas)
  const single = names.length <= MODELS_PER_PART
  for (let start = 0; start < names.length; start += MODELS_PER_PART) {
    const chosen = names.slice(start, start + MODELS_PER_PART)
    const reached = reachableComponents(document, chosen.map((name) => schemas[name]))
    if (reached === null) return null
    const own = reached.get('schemas') ?? new Set<string>()
    for (const name of chosen) own.add(name)
    reached.set('schemas', own)
    const end = start + chosen.length
    parts.push({
      name: single ? MODELS_PART : `${MODELS_PART} (${start + 1}–${end})`,
      document: { ...common, paths: {}, components: componentsFor(document, reached) } as OpenApiDocument,
    })
  }
  if (document.webhooks !== undefined) {
    const reached = reachableComponents(document, [document.webhooks])
    if (reached === null) return null
    const part: Mapping = { ...common, paths: {}, webhooks: document.webhooks }
    const components = componentsFor(document, reached)
    if (components !== undefined) part.components = components
    parts.push({ name: WEBHOOKS_PART, document: part as OpenApiDocument })
  }
  return parts
}
