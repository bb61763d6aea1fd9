import { afterEach, describe, expect, it, vi } from 'vitest'
import { installFakeBridge } from '@/testing/fake-bridge'
import { setBridge } from './bridge'
import { DOWNLOAD_EVENT, onDownloadReport, openFileDialog, readBinaryFile, saveFileDialog, writeBinaryFile } from './platform'

afterEach(() => setBridge(null))

describe('platform file operations', () => {
  it('sends and reads bytes as standard padded base64', async () => {
    const bridge = installFakeBridge()
      .answer('plugin:fs|read_file', 'AP+AAQ==')
      .answer('plugin:fs|write_file', null)
    expect(Array.from(await readBinaryFile('/tmp/a.png'))).toEqual([0, 255, 128, 1])
    await writeBinaryFile('/tmp/b.png', new Uint8Array([0, 255, 128, 1, 2]))
    expect(bridge.callsTo('plugin:fs|read_file')).toEqual([{ path: '/tmp/a.png' }])
    expect(bridge.callsTo('plugin:fs|write_file')).toEqual([{ path: '/tmp/b.png', contents: 'AP+AAQI=' }])
  })

  it('round-trips every byte value and large buffers', async () => {
    const bridge = installFakeBridge().answer('plugin:fs|write_file', null)
    const bytes = new Uint8Array(70_000).map((_, i) => (i * 7) % 256)
    await writeBinaryFile('/tmp/c.bin', bytes)
    bridge.answer('plugin:fs|read_file', bridge.callsTo('plugin:fs|write_file')[0].contents)
    expect(await readBinaryFile('/tmp/c.bin')).toEqual(bytes)
  })

  it('passes the host rejection text on', async () => {
    installFakeBridge().reject('plugin:fs|read_file', 'forbidden path: /etc/shadow')
    await expect(readBinaryFile('/etc/shadow')).rejects.toBe('forbidden path: /etc/shadow')
  })

  it('answers one picked path or null from the dialogs', async () => {
    const bridge = installFakeBridge().answer('plugin:dialog|open', ['/a.png']).answer('plugin:dialog|save', null)
    expect(await openFileDialog({ title: 'Pick' })).toBe('/a.png')
    expect(await saveFileDialog({ title: 'Save', defaultPath: 'x.excalidraw' })).toBeNull()
    expect(bridge.callsTo('plugin:dialog|open')).toEqual([{ options: { title: 'Pick', multiple: false } }])
    expect(bridge.callsTo('plugin:dialog|save')).toEqual([{ options: { title: 'Save', defaultPath: 'x.excalidraw' } }])
  })
})

describe('download reports', () => {
  it('hands well-formed reports to the listener until it stops', () => {
    const listener = vi.fn()
    const stop = onDownloadReport(listener)
    const send = (detail: unknown) => window.dispatchEvent(new CustomEvent(DOWNLOAD_EVENT, { detail }))
    send({ state: 'saved', suggestedName: 'a.png', path: '/home/a.png' })
    send({ state: 'weird', suggestedName: 'a.png' })
    send(null)
    send({ state: 'cancelled', suggestedName: 'b.svg' })
    stop()
    send({ state: 'failed', suggestedName: 'c.svg', message: 'disk full' })
    expect(listener.mock.calls.map(([r]) => r)).toEqual([
      { state: 'saved', suggestedName: 'a.png', path: '/home/a.png' },
      { state: 'cancelled', suggestedName: 'b.svg' },
    ])
  })
})
