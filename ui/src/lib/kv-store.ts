import { invoke } from './bridge'

/** A handle on one key-value store file of the host (a loaded resource). */
export class KeyValueStore {
  private constructor(private readonly rid: number) {}

  static async load(path: string): Promise<KeyValueStore> {
    const rid = await invoke<number>('plugin:store|load', { path })
    return new KeyValueStore(rid)
  }

  async get<T>(key: string): Promise<T | undefined> {
    const [value, exists] = await invoke<[T, boolean]>('plugin:store|get', { rid: this.rid, key })
    return exists ? value : undefined
  }

  async has(key: string): Promise<boolean> {
    return invoke<boolean>('plugin:store|has', { rid: this.rid, key })
  }

  async delete(key: string): Promise<boolean> {
    return invoke<boolean>('plugin:store|delete', { rid: this.rid, key })
  }

  async save(): Promise<void> {
    await invoke('plugin:store|save', { rid: this.rid })
  }
}
