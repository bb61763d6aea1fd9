// The small form of the schema library: this runs in the start-up script.
import { z } from 'zod/mini'

// Client of the maker's web API. Start-up configures it once; no screen sends
// a request through it in this version.

export interface TokenProvider {
  getToken(): Promise<string | null>
}

interface ApiClientConfig {
  baseUrl: string
  tokenProvider?: TokenProvider
}

const configSchema = z.object({
  baseUrl: z.url('Invalid base URL provided for API Client'),
})

let config: ApiClientConfig | null = null

export function setupApiClient(options: ApiClientConfig): void {
  if (config) {
    console.warn('API Client config has already been setup. Ignoring subsequent call.')
    return
  }
  const parsed = configSchema.safeParse({ baseUrl: options.baseUrl })
  if (!parsed.success) {
    console.error('❌ Invalid configuration provided to API Client package:', z.treeifyError(parsed.error))
    throw new Error('Invalid configuration provided to API Client package. Check console for details.')
  }
  config = { baseUrl: parsed.data.baseUrl, tokenProvider: options.tokenProvider }
  console.info('✅ API Client package configured successfully.')
}

/** Forgets the configuration (tests only). */
export function resetApiClient(): void {
  config = null
}

function requireConfig(): ApiClientConfig {
  if (!config) {
    throw new Error('API Client package has not been configured yet. Call setupApiClient during application initialization.')
  }
  return config
}

export async function getAuthorizationHeader(): Promise<Record<string, string>> {
  const { tokenProvider } = requireConfig()
  if (!tokenProvider) {
    console.warn('❌ No token provider configured')
    return {}
  }
  try {
    const token = await tokenProvider.getToken()
    if (!token) {
      console.warn('❌ No token available from provider')
      return {}
    }
    return { Authorization: `Bearer ${token}` }
  } catch (error) {
    console.error('❌ Error getting token from provider:', error)
    return {}
  }
}

export class ApiError extends Error {
  constructor(
    message: string,
    readonly status: number,
    readonly body: unknown,
  ) {
    super(message)
  }
}

export async function apiFetch<T>(path: string, options: RequestInit = {}): Promise<T> {
  const { baseUrl } = requireConfig()
  const auth = await getAuthorizationHeader()
  const response = await fetch(`${baseUrl}${path}`, {
    ...options,
    headers: { 'Content-Type': 'application/json', ...(options.headers as Record<string, string>), ...auth },
  })
  const body: unknown = await response.json().catch(() => null)
  if (!response.ok) {
    const message =
      body && typeof body === 'object' && typeof (body as { message?: unknown }).message === 'string'
        ? (body as { message: string }).message
        : `HTTP ${response.status}`
    throw new ApiError(message, response.status, body)
  }
  return body as T
}

export function getUser<T = unknown>(userId: string): Promise<T> {
  return apiFetch<T>(`/users/${encodeURIComponent(userId)}`)
}
