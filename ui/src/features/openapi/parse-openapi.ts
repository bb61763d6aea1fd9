import { parse as parseYaml } from 'yaml'

// Reading an OpenAPI text. The YAML parser runs with its defaults: they
// refuse documents whose aliases would expand without bound.

export const OpenApiFormat = { YAML: 'yaml', JSON: 'json' } as const
export type OpenApiFormat = (typeof OpenApiFormat)[keyof typeof OpenApiFormat]
export const openApiFormats: readonly OpenApiFormat[] = ['yaml', 'json']

export const openApiVersions = ['3.0.0', '3.0.1', '3.0.2', '3.0.3', '3.1.0', '3.1.1'] as const
export type OpenApiVersion = (typeof openApiVersions)[number]
export const defaultOpenApiVersion: OpenApiVersion = '3.0.3'
export const defaultOpenApiFormat: OpenApiFormat = 'yaml'

export type OpenApiDocument = Record<string, unknown>

export type ParseOutcome = { ok: true; document: OpenApiDocument } | { ok: false; message: string }

export const FALLBACK_PARSE_MESSAGE = 'Failed to parse OpenAPI specification'
export const NOT_A_MAPPING_MESSAGE = 'The specification is not a mapping of keys to values'

function messageOf(error: unknown): string {
  if (error instanceof Error && error.message) return error.message
  if (typeof error === 'string' && error) return error
  return FALLBACK_PARSE_MESSAGE
}

// A document is a mapping; a list, a scalar or an empty text is not one.
function asDocument(value: unknown): ParseOutcome {
  if (typeof value === 'object' && value !== null && !Array.isArray(value)) {
    return { ok: true, document: value as OpenApiDocument }
  }
  return { ok: false, message: NOT_A_MAPPING_MESSAGE }
}

function attempt(read: () => unknown): ParseOutcome {
  try {
    return asDocument(read())
  } catch (error) {
    return { ok: false, message: messageOf(error) }
  }
}

/**
 * Parses by format: JSON for "json"; YAML otherwise, and JSON when YAML
 * fails. A failure answers the parser's message.
 */
export function parseOpenApi(text: string, format: string | null | undefined): ParseOutcome {
  if (format === 'json') return attempt(() => JSON.parse(text))
  const yaml = attempt(() => parseYaml(text))
  if (yaml.ok) return yaml
  const json = attempt(() => JSON.parse(text))
  return json.ok ? json : yaml
}

/**
 * The format a text reads as: the chosen one when it parses under it, else
 * the other one when that parses, else null.
 */
export function detectOpenApiFormat(text: string, chosen: OpenApiFormat): OpenApiFormat | null {
  const strict = (format: OpenApiFormat) =>
    format === 'json' ? attempt(() => JSON.parse(text)).ok : attempt(() => parseYaml(text)).ok
  if (strict(chosen)) return chosen
  const other: OpenApiFormat = chosen === 'json' ? 'yaml' : 'json'
  return strict(other) ? other : null
}

/** `info.title` of a document, when it is a text. */
export function documentTitle(document: OpenApiDocument): string | undefined {
  const info = document.info
  if (typeof info === 'object' && info !== null && typeof (info as Record<string, unknown>).title === 'string') {
    return (info as Record<string, string>).title
  }
  return undefined
}

export function documentVersion(document: OpenApiDocument): string | undefined {
  return typeof document.openapi === 'string' ? document.openapi : undefined
}
