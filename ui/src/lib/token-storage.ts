import { deleteCredential, getCredential, setCredential } from './credentials'
import { KeyValueStore } from './kv-store'

// The access token lives in the credential store only. Earlier installations
// kept it in the clear in "auth.json"; such a value is moved over the first
// time it is read and removed from the file, so it does not linger on disk.
const LEGACY_STORE_FILE = 'auth.json'
const LEGACY_TOKEN_KEY = 'auth0_access_token'
const CREDENTIAL_ACCOUNT = 'access_token'

export class TokenStorage {
  private store: Promise<KeyValueStore> | null = null

  /** Opens the legacy store file once and keeps the handle. */
  getStore(): Promise<KeyValueStore> {
    if (!this.store) {
      this.store = KeyValueStore.load(LEGACY_STORE_FILE)
      // A failed open must not stick: the next call tries again.
      this.store.catch(() => {
        this.store = null
      })
    }
    return this.store
  }

  async getToken(): Promise<string | null> {
    try {
      const stored = await getCredential(CREDENTIAL_ACCOUNT)
      if (stored) return stored
      const store = await this.getStore()
      const legacy = await store.get<unknown>(LEGACY_TOKEN_KEY)
      if (typeof legacy !== 'string' || legacy === '') return null
      await setCredential(CREDENTIAL_ACCOUNT, legacy)
      await store.delete(LEGACY_TOKEN_KEY)
      await store.save()
      return legacy
    } catch (error) {
      console.error('Error reading the access token:', error)
      return null
    }
  }

  async setToken(token: string): Promise<void> {
    try {
      await setCredential(CREDENTIAL_ACCOUNT, token)
    } catch (error) {
      console.error('Error saving the access token:', error)
    }
  }

  async clearToken(): Promise<void> {
    try {
      await deleteCredential(CREDENTIAL_ACCOUNT)
      const store = await this.getStore()
      if (await store.has(LEGACY_TOKEN_KEY)) {
        await store.delete(LEGACY_TOKEN_KEY)
        await store.save()
      }
    } catch (error) {
      console.error('Error clearing the access token:', error)
    }
  }
}

export const tokenStorage = new TokenStorage()
