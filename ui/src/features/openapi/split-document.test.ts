import { describe, expect, it } from 'vitest'
import { LARGE_DOCUMENT_OPERATIONS, OPERATIONS_PER_GROUP } from './group-operations'
import { MODELS_PART, MODELS_PER_PART, OPERATIONS_PER_PART, reachableComponents, splitForViewing, WEBHOOKS_PART } from './split-document'

// eslint-disable-next-line @typescript-eslint/no-explicit-any -- the fixtures are free-form documents read back by path
type Mapping = Record<string, any>

const ref = (target: string) => ({ $ref: target })

// Components that refer to one another: a chain, a cycle, a reference from
// another section into the schemas, names that need escaping, and one that
// nothing uses.
const components = {
  schemas: {
    Pet: { type: 'object', properties: { owner: ref('#/components/schemas/Owner'), tags: { type: 'array', items: ref('#/components/schemas/Tag') } } },
    Owner: { type: 'object', properties: { address: ref('#/components/schemas/Address') } },
    Address: { type: 'object', properties: { city: { type: 'string' } } },
    Tag: { type: 'object' },
    Node: { type: 'object', properties: { next: ref('#/components/schemas/Node'), peer: ref('#/components/schemas/Leaf') } },
    Leaf: { type: 'object', properties: { back: ref('#/components/schemas/Node') } },
    'a/b': { type: 'string' },
    'with space': { type: 'string' },
    Error: { type: 'object' },
    Unused: { type: 'object' },
  },
  parameters: { limit: { name: 'limit', in: 'query', schema: ref('#/components/schemas/Tag') } },
  responses: { Failed: { description: 'failed', content: { 'application/json': { schema: ref('#/components/schemas/Error') } } } },
  securitySchemes: { key: { type: 'apiKey', in: 'header', name: 'X-Key' } },
}

const asObject = (reached: Map<string, Set<string>> | null) =>
  reached === null ? null : Object.fromEntries([...reached].map(([section, names]) => [section, [...names].sort()]))

describe('reachableComponents', () => {
  it.each([
    { what: 'nothing referenced', roots: [{ type: 'string' }], reached: {} },
    { what: 'a chain followed to its end', roots: [ref('#/components/schemas/Owner')], reached: { schemas: ['Address', 'Owner'] } },
    { what: 'nested references inside arrays', roots: [ref('#/components/schemas/Pet')], reached: { schemas: ['Address', 'Owner', 'Pet', 'Tag'] } },
    { what: 'a cycle, once', roots: [ref('#/components/schemas/Node')], reached: { schemas: ['Leaf', 'Node'] } },
    {
      what: 'other sections leading into the schemas',
      roots: [{ parameters: [ref('#/components/parameters/limit')], responses: { 500: ref('#/components/responses/Failed') } }],
      reached: { parameters: ['limit'], responses: ['Failed'], schemas: ['Error', 'Tag'] },
    },
    { what: 'a pointer into a component', roots: [ref('#/components/schemas/Pet/properties/owner')], reached: { schemas: ['Address', 'Owner', 'Pet', 'Tag'] } },
    { what: 'escaped names', roots: [ref('#/components/schemas/a~1b'), ref('#/components/schemas/with%20space')], reached: { schemas: ['a/b', 'with space'] } },
    { what: 'a missing component, named but not followed', roots: [ref('#/components/schemas/Gone')], reached: { schemas: ['Gone'] } },
    { what: 'references to other files, left to the viewer', roots: [ref('other.yaml#/components/schemas/Pet'), ref('https://example.com/a.json')], reached: {} },
    { what: 'a reference outside the components', roots: [ref('#/paths/~1pets/get')], reached: null },
    { what: 'a reference to the whole document', roots: [ref('#')], reached: null },
  ])('$what', ({ roots, reached }) => {
    expect(asObject(reachableComponents({ components }, roots))).toEqual(reached)
  })
})

/** A large document: every path under one of four tags, operations using the shared components, path-level parameters on some. */
function largeDocument(): Mapping {
  const tags = ['pets', 'owners', 'stores', 'nodes']
  const uses = [ref('#/components/schemas/Pet'), ref('#/components/schemas/Owner'), { type: 'string' }, ref('#/components/schemas/Node')]
  const paths: Mapping = {}
  for (let n = 0; n < LARGE_DOCUMENT_OPERATIONS + 40; n++) {
    const tag = n % tags.length
    const item: Mapping = {
      get: {
        tags: [tags[tag]],
        summary: `Read ${n}`,
        responses: { 200: { description: 'ok', content: { 'application/json': { schema: uses[tag] } } }, 500: ref('#/components/responses/Failed') },
      },
    }
    if (n % 5 === 0) {
      item.parameters = [ref('#/components/parameters/limit')]
      item.post = { tags: [tags[tag]], summary: `Write ${n}`, responses: { 204: { description: 'done' } } }
    }
    paths[`/things/${n}`] = item
  }
  return {
    openapi: '3.1.0',
    info: { title: 'Large', version: '1' },
    servers: [{ url: 'https://api.example.com' }],
    security: [{ key: [] }],
    tags: tags.map((name) => ({ name, description: `About ${name}` })),
    paths,
    components,
    webhooks: { ping: { post: { requestBody: { content: { 'application/json': { schema: ref('#/components/schemas/Tag') } } } } } },
  }
}

const operationsOf = (document: Mapping) =>
  Object.entries(document.paths as Mapping).flatMap(([path, item]) =>
    Object.entries(item as Mapping)
      .filter(([key]) => ['get', 'post'].includes(key))
      .map(([method, operation]) => ({ path, method, operation })),
  )

describe('splitForViewing', () => {
  it('hands every operation over in exactly one part of a bounded size, in groups, with every component it needs and nothing else', () => {
    const original = largeDocument()
    const before = JSON.stringify(original)
    const parts = splitForViewing(original)
    expect(parts).not.toBeNull()
    const operationParts = parts!.filter((part) => part.name !== MODELS_PART && part.name !== WEBHOOKS_PART)
    // Each tag's operations in order, a bounded number per part, named by their range.
    const pets = operationsOf(original).filter(({ operation }) => operation.tags[0] === 'pets').length
    const ranges = []
    for (let start = 0; start < pets; start += OPERATIONS_PER_PART) ranges.push(`pets (${start + 1}–${Math.min(start + OPERATIONS_PER_PART, pets)})`)
    expect(operationParts.map((part) => part.name).filter((name) => name.startsWith('pets'))).toEqual(ranges)
    expect(operationParts[0].name).toBe(ranges[0])

    const seen = new Map<string, string>()
    for (const { name, document } of operationParts) {
      const part = document as Mapping
      // What every part carries as the whole document has it.
      expect(part.info).toBe(original.info)
      expect(part.servers).toBe(original.servers)
      expect(part.security).toBe(original.security)
      expect(part.components.securitySchemes).toBe(components.securitySchemes)
      expect(part.webhooks).toBeUndefined()
      const operations = operationsOf(part)
      expect(operations.length).toBeGreaterThan(0)
      expect(operations.length).toBeLessThanOrEqual(OPERATIONS_PER_PART)
      // Its tags are its groups, in order, each with a bounded number of its operations.
      const groups = part.tags.map((tag: Mapping) => tag.name)
      expect(groups[0]).toMatch(new RegExp(`^${name.split(' ')[0]} \\(`))
      const sizes = new Map<string, number>()
      for (const { path, method, operation } of operations) {
        expect(seen.has(`${method} ${path}`)).toBe(false)
        seen.set(`${method} ${path}`, name)
        expect(operation.tags).toHaveLength(1)
        expect(groups).toContain(operation.tags[0])
        sizes.set(operation.tags[0], (sizes.get(operation.tags[0]) ?? 0) + 1)
        expect(operation).toEqual({ ...original.paths[path][method], tags: operation.tags })
        // Path-level parameters stay with the operations of their path.
        expect(part.paths[path].parameters).toBe(original.paths[path].parameters)
      }
      expect([...sizes.keys()]).toEqual(groups)
      for (const size of sizes.values()) expect(size).toBeLessThanOrEqual(OPERATIONS_PER_GROUP)
      // Exactly the components its own operations reach.
      const reached = asObject(reachableComponents(original, [part.paths]))!
      const kept = Object.fromEntries(
        Object.entries(part.components as Mapping)
          .filter(([section]) => section !== 'securitySchemes')
          .map(([section, table]) => [section, Object.keys(table as Mapping).sort()]),
      )
      expect(kept).toEqual(reached)
      expect(part.components.schemas ?? {}).not.toHaveProperty('Unused')
    }
    expect(seen.size).toBe(operationsOf(original).length)
    // The first group of a tag has the tag's description.
    expect((operationParts[0].document as Mapping).tags[0]).toEqual({ name: `pets (1–${OPERATIONS_PER_GROUP})`, description: 'About pets' })

    // Then every model, with what it uses, and the webhooks with theirs.
    expect(parts!.slice(-2).map((part) => part.name)).toEqual([MODELS_PART, WEBHOOKS_PART])
    const [models, webhooks] = parts!.slice(-2).map((part) => part.document as Mapping)
    expect(models).toMatchObject({ paths: {}, info: original.info, components: { schemas: components.schemas, securitySchemes: components.securitySchemes } })
    expect(models.webhooks).toBeUndefined()
    expect(webhooks).toMatchObject({ paths: {}, webhooks: original.webhooks, components: { schemas: { Tag: components.schemas.Tag } } })
    expect(Object.keys(webhooks.components.schemas)).toEqual(['Tag'])
    expect(JSON.stringify(original)).toBe(before)
  })

  it('names a part by its tag alone when the tag fits in one, and keeps a small tag whole', () => {
    const document = largeDocument()
    document.tags.push({ name: 'few', description: 'A handful' }, { name: 'one', description: 'Alone' })
    const few = Array.from({ length: OPERATIONS_PER_GROUP + 1 }, (_, n) => n)
    for (const n of few) document.paths[`/few/${n}`] = { get: { tags: ['few'], summary: `Few ${n}` } }
    document.paths['/one'] = { get: { tags: ['one'], summary: 'One' } }
    const parts = splitForViewing(document)!
    const fewPart = parts.find((part) => part.name === 'few')!.document as Mapping
    expect(fewPart.tags.map((tag: Mapping) => tag.name)).toEqual([`few (1–${OPERATIONS_PER_GROUP})`, `few (${OPERATIONS_PER_GROUP + 1}–${OPERATIONS_PER_GROUP + 1})`])
    expect(parts.find((part) => part.name === 'one')!.document.tags).toEqual([{ name: 'one', description: 'Alone' }])
  })

  it('names a pets part that needs the chain of owners and tags but not the nodes', () => {
    const parts = splitForViewing(largeDocument())!
    const pets = parts.find((part) => part.name.startsWith('pets'))!.document as Mapping
    expect(Object.keys(pets.components.schemas).sort()).toEqual(['Address', 'Error', 'Owner', 'Pet', 'Tag'])
    const stores = parts.find((part) => part.name.startsWith('stores'))!.document as Mapping
    expect(Object.keys(stores.components.schemas).sort()).toEqual(['Error', 'Tag'])
  })

  it('hands many models over a bounded number at a time, each with the models it uses', () => {
    const document = largeDocument()
    const schemas: Mapping = { ...components.schemas }
    for (let n = 0; n < 2 * MODELS_PER_PART; n++) schemas[`Extra${n}`] = { type: 'object', properties: { pet: ref('#/components/schemas/Pet') } }
    document.components = { ...components, schemas }
    const models = splitForViewing(document)!.filter((part) => part.name.startsWith(MODELS_PART))
    const total = Object.keys(schemas).length
    expect(models.map((part) => part.name)).toEqual([
      `${MODELS_PART} (1–${MODELS_PER_PART})`,
      `${MODELS_PART} (${MODELS_PER_PART + 1}–${2 * MODELS_PER_PART})`,
      `${MODELS_PART} (${2 * MODELS_PER_PART + 1}–${total})`,
    ])
    const names = Object.keys(schemas)
    models.forEach((part, index) => {
      const own = names.slice(index * MODELS_PER_PART, (index + 1) * MODELS_PER_PART)
      const kept = Object.keys((part.document as Mapping).components.schemas)
      const reached = [...(reachableComponents(document, own.map((name) => schemas[name]))!.get('schemas') ?? [])]
      expect(new Set(kept)).toEqual(new Set([...own, ...reached]))
    })
    // The last part's models use Pet, and with it the chain of owners and tags.
    expect(Object.keys((models[2].document as Mapping).components.schemas)).toEqual(expect.arrayContaining(['Pet', 'Owner', 'Address', 'Tag']))
  })

  it.each<[string, () => Mapping]>([
    ['no paths', () => ({ openapi: '3.1.0', tags: [{ name: 'a' }, { name: 'b' }] })],
    ['no operations', () => ({ openapi: '3.1.0', paths: {} })],
    ['a single tag', () => ({ openapi: '3.1.0', tags: [{ name: 'a' }], paths: { '/a': { get: { tags: ['a'] } }, '/b': { get: { tags: ['a'] } } } })],
    [
      'a model referring outside the components',
      () => {
        const document = largeDocument()
        document.components = { ...components, schemas: { ...components.schemas, Odd: ref('#/info') } }
        return document
      },
    ],
    [
      'a reference outside the components',
      () => {
        const document = largeDocument()
        const [path] = Object.keys(document.paths)
        document.paths[path] = { ...document.paths[path], put: { tags: document.paths[path].get.tags, requestBody: ref('#/paths/~1other/get/requestBody') } }
        return document
      },
    ],
  ])('keeps a document with %s whole', (_, make) => {
    expect(splitForViewing(make())).toBeNull()
  })
})
