import { invoke } from './bridge'

// The interface's own items in the operating system's credential store. The
// host confines these operations to the interface's service, so an account
// name here can never reach the native side's secrets.

export function getCredential(account: string): Promise<string | null> {
  return invoke<string | null>('plugin:credentials|get', { account })
}

export async function setCredential(account: string, secret: string): Promise<void> {
  await invoke('plugin:credentials|set', { account, secret })
}

export async function deleteCredential(account: string): Promise<void> {
  await invoke('plugin:credentials|delete', { account })
}
