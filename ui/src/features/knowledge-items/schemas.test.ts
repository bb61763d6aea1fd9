import { describe, expect, it } from 'vitest'
import { getItemSchema, validateItemForm } from './schemas'

const messages = (kind: string, values: unknown) => {
  const result = validateItemForm(kind, values)
  return result.success ? [] : result.error.issues.map((i) => `${i.path.join('.')}: ${i.message}`)
}

const good: Record<string, Record<string, unknown>> = {
  codeSnippet: { title: 't', content: 'x', language: 'python' },
  documentation: { title: 't', content: 'x', sourceUrl: '' },
  link: { title: 't', url: 'https://example.com' },
  design: { title: 't', fileId: '0190c9a4-1b2c-7d3e-8f40-123456789abc' },
  openapi: { title: 't', content: 'openapi: 3.0.0' },
  note: { title: 't', content: 'x' },
  runbook: { title: 't', content: 'x', steps: [{ id: 's1', title: 'Step', content: 'do', order: 0 }] },
}

describe('item schemas', () => {
  it.each(Object.entries(good))('%s accepts good values and fills the defaults', (kind, values) => {
    const result = validateItemForm(kind, values)
    expect(result.success).toBe(true)
    expect((result.data as { tags: string[] }).tags).toEqual([])
  })

  it.each(Object.keys(good))('%s: a 200-character title passes, 201 and empty do not', (kind) => {
    expect(messages(kind, { ...good[kind], title: 'a'.repeat(200) })).toEqual([])
    expect(messages(kind, { ...good[kind], title: 'a'.repeat(201) })).toEqual(['title: Title must be less than 200 characters'])
    expect(messages(kind, { ...good[kind], title: '' })).toEqual(['title: Title is required'])
  })

  it.each([
    ['codeSnippet', { content: '' }, 'content: Code content is required'],
    ['codeSnippet', { language: 'cobol' }, 'language: Please select a programming language.'],
    ['documentation', { content: '' }, 'content: Documentation content is required'],
    ['documentation', { sourceUrl: 'abc' }, 'sourceUrl: Must be a valid URL'],
    ['link', { url: 'example' }, 'url: Must be a valid URL'],
    ['link', { url: '' }, 'url: Must be a valid URL'],
    ['design', { fileId: 'not-a-uuid' }, 'fileId: Must be a valid file'],
    ['design', { fileId: '0190c9a4-1b2c-9d3e-8f40-123456789abc' }, 'fileId: Must be a valid file'],
    ['design', { fileId: '0190c9a4-1b2c-7d3e-cf40-123456789abc' }, 'fileId: Must be a valid file'],
    ['design', { sourceUrl: 'abc' }, 'sourceUrl: Must be a valid URL'],
    ['openapi', { content: '' }, 'content: OpenAPI specification is required'],
    ['note', { content: '' }, 'content: Note content is required'],
    ['runbook', { content: '' }, 'content: Runbook content is required'],
    ['runbook', { steps: [] }, 'steps: At least one step is required'],
    ['runbook', { steps: [{ id: 's', title: '', content: 'c', order: 0 }] }, 'steps.0.title: Step title is required'],
    ['runbook', { variables: [{ name: '' }] }, 'variables.0.name: Variable name is required'],
  ])('%s with %j says "%s"', (kind, change, message) => {
    expect(messages(kind, { ...good[kind], ...change })).toEqual([message])
  })

  it.each([
    ['link', { url: 'ftp://files.example/x' }],
    ['link', { url: 'mailto:a@example.com' }],
    ['documentation', { sourceUrl: 'https://example.com/docs' }],
    ['design', { fileId: '00000000-0000-0000-0000-000000000000' }],
    ['design', { fileId: '0190C9A4-1B2C-1D3E-BF40-123456789ABC' }],
  ])('%s accepts %j', (kind, change) => {
    expect(messages(kind, { ...good[kind], ...change })).toEqual([])
  })

  it('has no rule for GitHub repositories or unknown kinds', () => {
    expect(getItemSchema('githubRepo')).toBeUndefined()
    expect(getItemSchema('toString')).toBeUndefined()
    expect(() => validateItemForm('githubRepo', {})).toThrow('Unknown content type: githubRepo')
  })
})
