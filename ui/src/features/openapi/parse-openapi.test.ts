import { describe, expect, it } from 'vitest'
import { detectOpenApiFormat, documentTitle, NOT_A_MAPPING_MESSAGE, parseOpenApi } from './parse-openapi'

const yamlDoc = 'openapi: 3.1.0\ninfo:\n  title: Pets\n  version: "1"\npaths: {}\n'
const jsonDoc = '{"openapi": "3.0.3", "info": {"title": "Shop", "version": "1"}, "paths": {}}'
// Nine levels of nine aliases each: a billion nodes if it were expanded.
const aliasBomb = [
  'a: &a ["x","x","x","x","x","x","x","x","x"]',
  ...'bcdefghi'.split('').map((k, i) => {
    const prev = 'abcdefghi'[i]
    return `${k}: &${k} [*${prev},*${prev},*${prev},*${prev},*${prev},*${prev},*${prev},*${prev},*${prev}]`
  }),
].join('\n')

describe('parsing an OpenAPI text', () => {
  it.each([
    ['YAML as yaml', yamlDoc, 'yaml', 'Pets'],
    ['JSON as yaml (the YAML parser reads it)', jsonDoc, 'yaml', 'Shop'],
    ['JSON as json', jsonDoc, 'json', 'Shop'],
    ['JSON with a format the view does not know', jsonDoc, 'xml', 'Shop'],
    ['YAML with no format', yamlDoc, null, 'Pets'],
  ])('%s gives a document', (_name, text, format, title) => {
    const outcome = parseOpenApi(text, format)
    expect(outcome.ok).toBe(true)
    if (outcome.ok) expect(documentTitle(outcome.document)).toBe(title)
  })

  it.each([
    ['a list', '- a\n- b\n', 'yaml', NOT_A_MAPPING_MESSAGE],
    ['null', 'null', 'json', NOT_A_MAPPING_MESSAGE],
    ['an empty text', '', 'yaml', NOT_A_MAPPING_MESSAGE],
    ['prose', 'This is just a sentence about an API.', 'yaml', NOT_A_MAPPING_MESSAGE],
    ['a number', '42', 'json', NOT_A_MAPPING_MESSAGE],
  ])('%s is not a document', (_name, text, format, message) => {
    expect(parseOpenApi(text, format)).toEqual({ ok: false, message })
  })

  it('answers the parser message for YAML under json and for a syntax error', () => {
    const underJson = parseOpenApi(yamlDoc, 'json')
    expect(underJson.ok).toBe(false)
    if (!underJson.ok) expect(underJson.message).toMatch(/JSON|Unexpected token/)
    const broken = parseOpenApi('openapi: 3.0.0\ninfo: {title: "x"\n', 'yaml')
    expect(broken.ok).toBe(false)
    if (!broken.ok) expect(broken.message.length).toBeGreaterThan(0)
  })

  it('refuses an alias bomb quickly instead of expanding it', () => {
    const started = performance.now()
    const outcome = parseOpenApi(aliasBomb, 'yaml')
    expect(outcome.ok).toBe(false)
    if (!outcome.ok) expect(outcome.message).toMatch(/alias/i)
    expect(performance.now() - started).toBeLessThan(2000)
  })

  it.each([
    [yamlDoc, 'json', 'yaml'],
    [yamlDoc, 'yaml', 'yaml'],
    [jsonDoc, 'yaml', 'yaml'],
    [jsonDoc, 'json', 'json'],
    ['- a list', 'json', null],
    ['{"broken": ', 'json', null],
  ] as const)('the format that reads %j chosen as %s is %s', (text, chosen, detected) => {
    expect(detectOpenApiFormat(text, chosen)).toBe(detected)
  })
})
