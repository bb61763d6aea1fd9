import { groupedForViewing, isMapping, LARGE_DOCUMENT_OPERATIONS, operationsOf } from './group-operations'
import { splitForViewing, type DocumentPart } from './split-document'
import { documentTitle, parseOpenApi, type OpenApiDocument } from './parse-openapi'

/** Texts longer than this make a large document, whatever the number of its operations. */
export const LARGE_TEXT_BYTES = 64 * 1024

/**
 * A specification text read for the viewer: the document as the viewer gets
 * it, its own title, whether it is large (the viewer then takes seconds over
 * it, and gets it in steps), and for a large document the parts the viewer
 * is handed one by one (null when it gets the document whole).
 */
export type ReadSpecification =
  | { ok: true; document: OpenApiDocument; title: string | undefined; large: boolean; parts: DocumentPart[] | null }
  | { ok: false; message: string }

/**
 * The redirect address the viewer proposes for OAuth flows that send the
 * browser back. Left alone, it proposes the page's own address, which is the
 * program's internal one and which no authorization server can send a
 * browser to; a loopback address is what desktop programs register.
 */
export const OAUTH_REDIRECT_URI = 'http://localhost'
const REDIRECTING_FLOWS = ['implicit', 'authorizationCode']
const REDIRECT_KEY = 'x-scalar-redirect-uri'

type Mapping = Record<string, unknown>

/** The document with a redirect address on every redirecting OAuth flow that names none; the document passed in is not modified. */
export function withOAuthRedirect(document: OpenApiDocument): OpenApiDocument {
  const components = document.components
  if (!isMapping(components) || !isMapping(components.securitySchemes)) return document
  let changed = false
  const schemes: Mapping = {}
  for (const [name, scheme] of Object.entries(components.securitySchemes)) {
    schemes[name] = scheme
    if (!isMapping(scheme) || scheme.type !== 'oauth2' || !isMapping(scheme.flows)) continue
    const flows: Mapping = { ...scheme.flows }
    let flowsChanged = false
    for (const flow of REDIRECTING_FLOWS) {
      const value = flows[flow]
      if (isMapping(value) && !(typeof value[REDIRECT_KEY] === 'string' && value[REDIRECT_KEY] !== '')) {
        flows[flow] = { ...value, [REDIRECT_KEY]: OAUTH_REDIRECT_URI }
        flowsChanged = true
      }
    }
    if (flowsChanged) {
      schemes[name] = { ...scheme, flows }
      changed = true
    }
  }
  return changed ? { ...document, components: { ...components, securitySchemes: schemes } } : document
}

/**
 * Parses by the item's format and prepares the document for the viewer: a
 * large one in parts, or, when it cannot be cut, whole with its operations
 * in bounded groups.
 */
export function readSpecification(text: string, format: string): ReadSpecification {
  const parsed = parseOpenApi(text, format)
  if (!parsed.ok) return parsed
  const title = documentTitle(parsed.document)
  const document = withOAuthRedirect(parsed.document)
  const paths = document.paths
  const large = text.length > LARGE_TEXT_BYTES || (isMapping(paths) && operationsOf(paths).length > LARGE_DOCUMENT_OPERATIONS)
  if (!large) return { ok: true, document, title, large, parts: null }
  const parts = splitForViewing(document)
  return { ok: true, document: parts === null ? groupedForViewing(document) : document, title, large, parts }
}
