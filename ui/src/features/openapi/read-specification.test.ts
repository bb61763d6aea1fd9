import { describe, expect, it } from 'vitest'
import { OAUTH_REDIRECT_URI, readSpecification, withOAuthRedirect } from './read-specification'

const flows = {
  authorizationCode: { authorizationUrl: 'https://auth.example.com/a', tokenUrl: 'https://auth.example.com/t', scopes: {} },
  implicit: { authorizationUrl: 'https://auth.example.com/a', scopes: {} },
  clientCredentials: { tokenUrl: 'https://auth.example.com/t', scopes: {} },
}

describe('OAuth redirect address for the viewer', () => {
  it('names the loopback address on every redirecting flow that names none, and leaves the document as it was', () => {
    const document = {
      openapi: '3.0.3',
      components: {
        securitySchemes: {
          oauth: { type: 'oauth2', flows },
          own: { type: 'oauth2', flows: { implicit: { ...flows.implicit, 'x-scalar-redirect-uri': 'https://app.example.com/cb' } } },
          key: { type: 'apiKey', in: 'header', name: 'X-Key' },
        },
      },
    }
    const before = JSON.stringify(document)
    const schemes = (withOAuthRedirect(document).components as { securitySchemes: Record<string, { flows?: Record<string, Record<string, unknown>> }> })
      .securitySchemes
    expect(schemes.oauth.flows?.authorizationCode['x-scalar-redirect-uri']).toBe(OAUTH_REDIRECT_URI)
    expect(schemes.oauth.flows?.implicit['x-scalar-redirect-uri']).toBe(OAUTH_REDIRECT_URI)
    // A flow that never sends the browser back gets nothing.
    expect(schemes.oauth.flows?.clientCredentials).not.toHaveProperty('x-scalar-redirect-uri')
    expect(schemes.own.flows?.implicit['x-scalar-redirect-uri']).toBe('https://app.example.com/cb')
    expect(schemes.key).toBe(document.components.securitySchemes.key)
    expect(JSON.stringify(document)).toBe(before)
    expect(OAUTH_REDIRECT_URI).not.toMatch(/^quillvane:/)
  })

  it.each([
    ['no components', { openapi: '3.0.3' }],
    ['no OAuth scheme', { openapi: '3.0.3', components: { securitySchemes: { key: { type: 'apiKey' } } } }],
    ['a broken scheme table', { openapi: '3.0.3', components: { securitySchemes: [1] } }],
  ])('hands on a document with %s unchanged', (_, document) => {
    expect(withOAuthRedirect(document)).toBe(document)
  })

  it('reads a specification text with the address in place and the document title kept apart', () => {
    const text = JSON.stringify({
      openapi: '3.0.3',
      info: { title: 'Pets', version: '1' },
      paths: {},
      components: { securitySchemes: { oauth: { type: 'oauth2', flows: { implicit: flows.implicit } } } },
    })
    const read = readSpecification(text, 'yaml')
    expect(read).toMatchObject({
      ok: true,
      title: 'Pets',
      document: { components: { securitySchemes: { oauth: { flows: { implicit: { 'x-scalar-redirect-uri': OAUTH_REDIRECT_URI } } } } } },
    })
    expect(readSpecification('{', 'json')).toMatchObject({ ok: false })
  })
})
