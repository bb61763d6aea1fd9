#!/usr/bin/env node
// Writes a large OpenAPI 3.0 document shaped like a real public API: about 300
// operations spread over tags (a few of them large), path and query
// parameters shared through components, request bodies and responses that
// point at shared schemas, which point at one another, and prose in
// descriptions. Deterministic: the same document on every run.
//
//   node bench/openapi/generate-openapi.mjs [OUT] [--bytes N]
//
// Without OUT the document goes to standard output.
import { writeFileSync } from 'node:fs'

const args = process.argv.slice(2)
const bytesAt = args.indexOf('--bytes')
const target = bytesAt >= 0 ? Number(args[bytesAt + 1]) : 1_700_000
const out = args.find((a, i) => !a.startsWith('--') && (bytesAt < 0 || i !== bytesAt + 1))

// A small deterministic generator (mulberry32), so the document never changes.
let seed = 20261215
function random() {
  seed = (seed + 0x6d2b79f5) | 0
  let t = Math.imul(seed ^ (seed >>> 15), 1 | seed)
  t = (t + Math.imul(t ^ (t >>> 7), 61 | t)) ^ t
  return ((t ^ (t >>> 14)) >>> 0) / 4294967296
}
const pick = (list) => list[Math.floor(random() * list.length)]

const WORDS = (
  'the resource is returned with every field the service keeps for it including timestamps owner links and the ' +
  'settings that apply to the account when a value is missing the default of the organisation is used requests ' +
  'that exceed the rate limit are answered with a retry header pagination follows the cursor in the link header ' +
  'fields marked as deprecated will be removed in the next major version of this interface'
).split(' ')
function prose(words) {
  const out = []
  for (let i = 0; i < words; i++) out.push(pick(WORDS))
  const text = out.join(' ')
  return text[0].toUpperCase() + text.slice(1) + '.'
}

// Tags with their resources; the sizes follow a real API's spread: a few
// large areas (repositories, issues, actions) and many small ones.
const AREAS = [
  ['repos', ['repository', 'branch', 'commit', 'collaborator', 'deployment', 'release', 'webhook', 'tag-protection']],
  ['issues', ['issue', 'comment', 'label', 'milestone', 'assignee', 'event']],
  ['pulls', ['pull-request', 'review', 'review-comment', 'reviewer']],
  ['actions', ['workflow', 'workflow-run', 'job', 'artifact', 'secret', 'runner', 'variable']],
  ['orgs', ['organization', 'member', 'team', 'invitation', 'role']],
  ['users', ['user', 'email', 'ssh-key', 'gpg-key', 'follower']],
  ['checks', ['check-run', 'check-suite']],
  ['packages', ['package', 'package-version']],
  ['projects', ['project', 'column', 'card']],
  ['search', ['code-result', 'topic']],
  ['gists', ['gist', 'gist-comment']],
  ['billing', ['invoice', 'usage']],
  ['apps', ['installation', 'app']],
  ['activity', ['notification', 'star', 'watch']],
  ['security', ['alert', 'advisory']],
  ['meta', ['status']],
]

const camel = (name) => name.replace(/(^|-)(\w)/g, (_, __, c) => c.toUpperCase())

const components = {
  schemas: {},
  parameters: {
    owner: { name: 'owner', in: 'path', required: true, description: 'The account owner of the repository.', schema: { type: 'string' } },
    repo: { name: 'repo', in: 'path', required: true, description: 'The name of the repository without its owner.', schema: { type: 'string' } },
    perPage: { name: 'per_page', in: 'query', description: 'The number of results per page (max 100).', schema: { type: 'integer', default: 30, maximum: 100 } },
    cursor: { name: 'cursor', in: 'query', description: 'The cursor of the page to read, from the link header.', schema: { type: 'string' } },
    since: { name: 'since', in: 'query', description: 'Only results updated at or after this time are returned.', schema: { type: 'string', format: 'date-time' } },
  },
  responses: {
    NotFound: { description: 'Resource not found', content: { 'application/json': { schema: { $ref: '#/components/schemas/BasicError' } } } },
    ValidationFailed: { description: 'Validation failed', content: { 'application/json': { schema: { $ref: '#/components/schemas/ValidationError' } } } },
    Forbidden: { description: 'Forbidden', content: { 'application/json': { schema: { $ref: '#/components/schemas/BasicError' } } } },
  },
  securitySchemes: {
    oauth: {
      type: 'oauth2',
      flows: {
        authorizationCode: {
          authorizationUrl: 'https://auth.example.com/oauth/authorize',
          tokenUrl: 'https://auth.example.com/oauth/token',
          scopes: { repo: 'Full control of repositories', 'read:org': 'Read organisation membership', user: 'Read user data' },
        },
      },
    },
    token: { type: 'http', scheme: 'bearer' },
  },
}
components.schemas.BasicError = {
  type: 'object',
  properties: { message: { type: 'string' }, documentation_url: { type: 'string' }, status: { type: 'string' } },
}
components.schemas.ValidationError = {
  type: 'object',
  required: ['message', 'errors'],
  properties: {
    message: { type: 'string' },
    errors: { type: 'array', items: { type: 'object', properties: { resource: { type: 'string' }, field: { type: 'string' }, code: { type: 'string' } } } },
  },
}
components.schemas.SimpleUser = {
  type: 'object',
  required: ['login', 'id'],
  properties: {
    login: { type: 'string', example: 'octocat' },
    id: { type: 'integer', format: 'int64' },
    avatar_url: { type: 'string', format: 'uri' },
    html_url: { type: 'string', format: 'uri' },
    type: { type: 'string', enum: ['User', 'Organization', 'Bot'] },
    site_admin: { type: 'boolean' },
  },
}

const FIELD_TYPES = [
  { type: 'string' },
  { type: 'string', format: 'date-time' },
  { type: 'string', format: 'uri' },
  { type: 'integer' },
  { type: 'boolean' },
  { type: 'string', enum: ['open', 'closed', 'all'] },
  { type: 'number', format: 'double' },
]
const FIELD_NAMES = ['name', 'description', 'state', 'url', 'html_url', 'created_at', 'updated_at', 'closed_at', 'node_id', 'number',
  'title', 'body', 'visibility', 'size', 'locked', 'archived', 'default_branch', 'position', 'score', 'sha', 'ref', 'path', 'mode',
  'conclusion', 'status', 'head_branch', 'run_number', 'event', 'display_title', 'total_count', 'expires_at', 'permissions']

const allSchemas = []
function addSchema(resource) {
  const name = camel(resource)
  const properties = { id: { type: 'integer', format: 'int64', description: prose(8) } }
  const count = 18 + Math.floor(random() * 22)
  for (let i = 0; i < count; i++) {
    const field = pick(FIELD_NAMES)
    properties[`${field}_${i}`] = { ...pick(FIELD_TYPES), description: prose(8 + Math.floor(random() * 14)) }
  }
  properties.owner = { $ref: '#/components/schemas/SimpleUser' }
  // Links to schemas made before: the references a real API's models have.
  if (allSchemas.length > 0) properties.parent = { $ref: `#/components/schemas/${pick(allSchemas)}` }
  if (allSchemas.length > 1) properties.related = { type: 'array', items: { $ref: `#/components/schemas/${pick(allSchemas)}` } }
  components.schemas[name] = { title: name, description: prose(20), type: 'object', required: ['id'], properties }
  components.schemas[`${name}Create`] = {
    type: 'object',
    required: ['name'],
    properties: Object.fromEntries(Object.entries(properties).filter(([k]) => k !== 'id' && !('$ref' in properties[k])).slice(0, 8)),
  }
  allSchemas.push(name)
  return name
}

const OPERATIONS = [
  ['get', 'list', (r) => `List ${r}s`, true],
  ['post', 'create', (r) => `Create a ${r}`, false],
  ['get', 'get', (r) => `Get a ${r}`, false],
  ['patch', 'update', (r) => `Update a ${r}`, false],
  ['delete', 'delete', (r) => `Delete a ${r}`, false],
]

const document = {
  openapi: '3.0.3',
  info: {
    title: 'Forge REST API',
    version: '2026-12-01',
    description: `${prose(60)}\n\n## Authentication\n\n${prose(40)}\n\n## Rate limits\n\n${prose(40)}`,
    license: { name: 'MIT', url: 'https://spdx.org/licenses/MIT' },
  },
  servers: [{ url: 'https://api.forge.example.com', description: 'Production' }],
  security: [{ oauth: ['repo'] }, { token: [] }],
  tags: AREAS.map(([tag]) => ({ name: tag, description: prose(25) })),
  paths: {},
  components,
}

function operation(tag, resource, schema, [method, verb, summary, list]) {
  const collection = `/repos/{owner}/{repo}/${tag === 'repos' ? '' : `${tag}/`}${resource}s`
  const path = list || verb === 'create' ? collection : `${collection}/{${camel(resource)}Id}`
  const op = {
    tags: [tag],
    summary: summary(resource.replace(/-/g, ' ')),
    description: `${prose(240 + Math.floor(random() * 220))}\n\n${prose(40)}`,
    operationId: `${tag}/${verb}-${resource}`,
    parameters: [{ $ref: '#/components/parameters/owner' }, { $ref: '#/components/parameters/repo' }],
    responses: {},
  }
  if (path !== collection)
    op.parameters.push({ name: `${camel(resource)}Id`, in: 'path', required: true, description: prose(8), schema: { type: 'integer' } })
  if (list) op.parameters.push({ $ref: '#/components/parameters/perPage' }, { $ref: '#/components/parameters/cursor' }, { $ref: '#/components/parameters/since' })
  if (method === 'post' || method === 'patch')
    op.requestBody = { required: true, content: { 'application/json': { schema: { $ref: `#/components/schemas/${schema}Create` } } } }
  const body = list ? { type: 'array', items: { $ref: `#/components/schemas/${schema}` } } : { $ref: `#/components/schemas/${schema}` }
  if (method === 'delete') op.responses['204'] = { description: 'No content' }
  else op.responses[method === 'post' ? '201' : '200'] = { description: 'Response', content: { 'application/json': { schema: body } } }
  op.responses['404'] = { $ref: '#/components/responses/NotFound' }
  if (method !== 'get') op.responses['422'] = { $ref: '#/components/responses/ValidationFailed' }
  op.responses['403'] = { $ref: '#/components/responses/Forbidden' }
  document.paths[path] ??= {}
  document.paths[path][method] = op
}

// Every area's resources get the five operations; then areas take turns
// adding extra sub-resources until the document reaches its size.
let operations = 0
for (const [tag, resources] of AREAS)
  for (const resource of resources) {
    const schema = addSchema(resource)
    for (const op of OPERATIONS) {
      operation(tag, resource, schema, op)
      operations++
    }
  }
let round = 0
while (JSON.stringify(document, null, 2).length < target) {
  const [tag, resources] = AREAS[round % AREAS.length]
  const resource = `${pick(resources)}-${pick(['attachment', 'setting', 'history', 'reaction', 'summary', 'export'])}-${round}`
  const schema = addSchema(resource)
  for (const op of OPERATIONS.slice(0, 2 + (round % 3))) {
    operation(tag, resource, schema, op)
    operations++
  }
  round++
}

const text = JSON.stringify(document, null, 2)
if (out) {
  writeFileSync(out, text)
  console.error(`${out}: ${text.length} bytes, ${operations} operations, ${AREAS.length} tags, ${Object.keys(components.schemas).length} schemas`)
} else process.stdout.write(text)
