// The stand-in identity provider and the private session's "browser" that
// the window tests sign in with.
import { chmodSync, mkdirSync, mkdtempSync, writeFileSync } from 'node:fs'
import { tmpdir } from 'node:os'
import path from 'node:path'
import { start, until } from './webdriver.mjs'

export const IDP_PORT = 8443

// The private session's "browser": fetches the address with the provider's CA,
// follows the redirect to the program's loopback listener and then does what
// the listener's answer page asks a browser to do: report the address it was
// sent to, in the "Full-Url" header, to "/cb" of the same listener.
export function installFakeBrowser(caFile) {
  const bin = path.join(process.env.QV_HEADLESS_ROOT, 'fake-browser')
  const log = `${bin}.log`
  writeFileSync(
    bin,
    [
      '#!/bin/sh',
      `echo "open $1" >>'${log}'`,
      `final=$(curl -sS -L --max-redirs 3 --max-time 20 --cacert '${caFile}' -o /dev/null -w '%{url_effective}' "$1" 2>>'${log}')`,
      `echo "landed $final" >>'${log}'`,
      'origin=$(printf %s "$final" | sed -E "s#^(https?://[^/]+).*#\\1#")',
      `exec curl -sS --max-time 20 -o /dev/null -H "Full-Url: $final" "$origin/cb" >>'${log}' 2>&1`,
      '',
    ].join('\n'),
  )
  chmodSync(bin, 0o755)
  const apps = path.join(process.env.XDG_DATA_HOME, 'applications')
  mkdirSync(apps, { recursive: true })
  writeFileSync(
    path.join(apps, 'qv-fake-browser.desktop'),
    `[Desktop Entry]\nType=Application\nName=Fake browser\nExec=${bin} %u\nMimeType=x-scheme-handler/https;x-scheme-handler/http;\nNoDisplay=true\n`,
  )
  mkdirSync(process.env.XDG_CONFIG_HOME, { recursive: true })
  writeFileSync(
    path.join(process.env.XDG_CONFIG_HOME, 'mimeapps.list'),
    '[Default Applications]\nx-scheme-handler/https=qv-fake-browser.desktop\nx-scheme-handler/http=qv-fake-browser.desktop\n',
  )
}

export async function startIdp(idpBinary) {
  const dir = mkdtempSync(path.join(tmpdir(), 'qv-e2e-idp-'))
  const idp = start(idpBinary, ['--port', String(IDP_PORT), '--dir', dir, '--auto-approve'])
  let out = ''
  idp.stdout.on('data', (d) => (out += d))
  idp.stderr.on('data', (d) => process.stderr.write(d))
  const ca = await until('the identity provider', () => out.match(/QUILLVANE_EXTRA_CA_FILE=(.*)\n/)?.[1])
  return ca
}

