import { OPERATIONS_PER_GROUP, groupedForViewing } from './group-operations'

// eslint-disable-next-line @typescript-eslint/no-explicit-any -- the fixtures are free-form documents read back by path
type Mapping = Record<string, any>

/** `count` GET operations at /items/N, tagged by `tagOf(N)` (no tags when it answers null). */
function documentWith(count: number, tagOf: (n: number) => string | null = () => null, extra: Mapping = {}): Mapping {
  const paths: Mapping = {}
  for (let n = 1; n <= count; n++) {
    const tag = tagOf(n)
    paths[`/items/${n}`] = {
      parameters: [{ name: 'trace', in: 'header' }],
      get: { summary: `Item ${n}`, ...(tag ? { tags: [tag] } : {}), responses: {} },
    }
  }
  return { openapi: '3.0.3', info: { title: 'T', version: '1' }, paths, ...extra }
}

/** Every operation's tags, by summary. */
function tagsBySummary(document: Mapping): Map<string, string[]> {
  const found = new Map<string, string[]>()
  for (const item of Object.values(document.paths as Mapping)) {
    for (const [key, value] of Object.entries(item as Mapping)) {
      if (['get', 'post', 'put', 'delete', 'patch'].includes(key)) found.set(value.summary, value.tags)
    }
  }
  return found
}

function groupSizes(document: Mapping): Map<string, number> {
  const sizes = new Map<string, number>()
  for (const tags of tagsBySummary(document).values()) sizes.set(tags[0], (sizes.get(tags[0]) ?? 0) + 1)
  return sizes
}

describe('groupedForViewing', () => {
  it('hands documents whose tags each fit in a group, and documents without paths, to the viewer as written', () => {
    const fitting = documentWith(3 * OPERATIONS_PER_GROUP, (n) => `t${Math.ceil(n / OPERATIONS_PER_GROUP)}`)
    for (const document of [fitting, { openapi: '3.1.0', info: {}, webhooks: {} }, { paths: [] }]) {
      expect(groupedForViewing(document)).toBe(document)
    }
  })

  it('puts every operation of a large document in exactly one declared group of bounded size, in order', () => {
    const count = 9 * OPERATIONS_PER_GROUP + 7
    // Item 2 is the only one tagged "small", so that tag fits in one group.
    const tagOf = (n: number) => (n % 3 === 0 ? null : n % 3 === 1 ? 'big' : n === 2 ? 'small' : null)
    const document = documentWith(count, tagOf, {
      tags: [{ name: 'small', description: 'Few' }, { name: 'big', description: 'Many', 'x-displayName': 'Big ones' }, { name: 'empty' }],
      'x-tagGroups': [{ name: 'All', tags: ['big', 'small'] }],
    })
    const before = JSON.stringify(document)
    const grouped = groupedForViewing(document) as Mapping

    expect(JSON.stringify(document)).toBe(before)
    const declared = grouped.tags.map((tag: Mapping) => tag.name)
    expect(new Set(declared).size).toBe(declared.length)

    const byOperation = tagsBySummary(grouped)
    expect(byOperation.size).toBe(tagsBySummary(document).size)
    for (const tags of byOperation.values()) {
      expect(tags).toHaveLength(1)
      expect(declared).toContain(tags[0])
    }
    for (const size of groupSizes(grouped).values()) expect(size).toBeLessThanOrEqual(OPERATIONS_PER_GROUP)

    // A tag within the bound keeps its name and description; a larger one is
    // split into parts under its display name, its description on the first.
    expect(grouped.tags[0]).toEqual({ name: 'small', description: 'Few' })
    expect(byOperation.get('Item 2')).toEqual(['small'])
    const bigParts = declared.filter((name: string) => name.startsWith('Big ones ('))
    expect(bigParts[0]).toBe(`Big ones (1–${OPERATIONS_PER_GROUP})`)
    expect(grouped.tags.find((tag: Mapping) => tag.name === bigParts[0]).description).toBe('Many')
    expect(byOperation.get('Item 1')).toEqual([bigParts[0]])
    expect(grouped['x-tagGroups']).toEqual([{ name: 'All', tags: [...bigParts, 'small'] }])

    // Untagged operations come last, in document order.
    const untagged = declared.filter((name: string) => name.startsWith('Operations ('))
    expect(declared.slice(-untagged.length)).toEqual(untagged)
    expect(byOperation.get('Item 3')).toEqual([untagged[0]])
    const lastUntagged = Math.max(...Array.from({ length: count }, (_, n) => n + 1).filter((n) => tagOf(n) === null))
    expect(byOperation.get(`Item ${lastUntagged}`)).toEqual([untagged[untagged.length - 1]])
    // A declared tag that no operation names keeps its place among the declared ones.
    expect(declared[declared.length - untagged.length - 1]).toBe('empty')
    for (const name of [...bigParts, ...untagged]) expect(name).toMatch(/ \((\d+)–(\d+)\)$/)
    expect(bigParts[1]).toBe(`Big ones (${OPERATIONS_PER_GROUP + 1}–${2 * OPERATIONS_PER_GROUP})`)

    // What is not an operation stays as it was.
    expect(grouped.paths['/items/1'].parameters).toEqual([{ name: 'trace', in: 'header' }])
  })
})
