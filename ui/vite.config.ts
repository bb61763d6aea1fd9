/// <reference types="vitest/config" />
import { readFileSync } from 'node:fs'
import path from 'node:path'
import { defineConfig, loadEnv, type HtmlTagDescriptor, type Plugin } from 'vite'
import react from '@vitejs/plugin-react'
import tailwindcss from '@tailwindcss/vite'
import { entryReport } from './tools/entry-report.ts'
import { excalidrawOffline, scalarOffline, separateViewerZod } from './tools/offline-libraries.ts'

// The four Latin-subset faces of the Assistant family. They are given the
// family's own face names so the emitted files say what they are.
const fontFaceNames: Record<string, string> = {
  'assistant-latin-400-normal': 'Assistant-Regular',
  'assistant-latin-500-normal': 'Assistant-Medium',
  'assistant-latin-600-normal': 'Assistant-SemiBold',
  'assistant-latin-700-normal': 'Assistant-Bold',
}

// Sent from the page itself, before the start-up script has even loaded: the
// session restore's first command and, when it succeeds, the user-info
// request. The interface takes the outcome (src/lib/auth/early-restore.ts)
// when the settings it was sent with are its own. The outcome always
// settles as a value, so nothing is reported as unhandled in between.
function earlyRestoreScript(config: { domain: string; clientId: string }): string {
  // JSON is valid script; "<" is escaped so no value can end the element.
  const literal = JSON.stringify(config).replace(/</g, '\\u003c')
  return `(function () {
  var bridge = window.quillvane;
  if (!bridge) return;
  var config = ${literal};
  var session = bridge.invoke("refresh_access_token", { config: config }).then(function (tokens) {
    return bridge.invoke("get_user_info", { accessToken: tokens.accessToken, domain: config.domain }).then(function (user) {
      return { accessToken: tokens.accessToken, user: user };
    });
  });
  Object.defineProperty(window, "__quillvaneEarlyRestore", {
    configurable: true,
    value: { config: config, outcome: session.then(function (s) { return { session: s }; }, function (e) { return { error: e }; }) }
  });
})();`
}

// The first screen's needs are asked for together with the page instead of
// one after another: the first commands go out from an inline script (the
// host hashes inline scripts into its policy), and the sign-in screen's logo
// and the four faces of the interface's font are preloaded.
function firstScreen(env: Record<string, string>): Plugin {
  return {
    name: 'quillvane-first-screen',
    apply: 'build',
    transformIndexHtml: {
      order: 'post',
      handler(html, ctx) {
        // First thing after the character set, ahead of the style sheet: an
        // inline script after a loading style sheet would wait for it.
        const charset = '<meta charset="UTF-8" />'
        if (!html.includes(charset)) throw new Error('index.html must declare its character set first')
        const script = earlyRestoreScript({ domain: env.VITE_AUTH0_DOMAIN ?? '', clientId: env.VITE_AUTH0_CLIENT_ID ?? '' })
        html = html.replace(charset, () => `${charset}\n    <script>${script}</script>`)
        // The sign-in screen's code is in the start-up script; its logo is not.
        const tags: HtmlTagDescriptor[] = [
          { tag: 'link', attrs: { rel: 'preload', as: 'image', href: '/dark-bg-no-text.svg' }, injectTo: 'head' },
        ]
        const bundle = ctx.bundle ?? {}
        const entry = Object.values(bundle).find((file) => file.type === 'chunk' && file.isEntry)
        if (!entry || entry.type !== 'chunk') throw new Error('the build has no start-up script')
        // The start-up script's own imports (the bundler's runtime, shared
        // chunks) would otherwise be requested only once it has been parsed.
        const seen = new Set<string>()
        const visit = (fileName: string) => {
          const chunk = bundle[fileName]
          if (!chunk || chunk.type !== 'chunk' || seen.has(fileName)) return
          seen.add(fileName)
          chunk.imports.forEach(visit)
        }
        entry.imports.forEach(visit)
        for (const fileName of seen)
          tags.push({ tag: 'link', attrs: { rel: 'modulepreload', crossorigin: true, href: `/${fileName}` }, injectTo: 'head' })
        // The faces the start-up style sheet uses; other screens' style
        // sheets bring faces of their own, which must not be fetched at start.
        const fonts = new Set<string>()
        for (const css of entry.viteMetadata?.importedCss ?? []) {
          const sheet = bundle[css]
          if (sheet?.type !== 'asset') continue
          for (const match of String(sheet.source).matchAll(/assets\/(Assistant-[A-Za-z]+-[\w-]+\.woff2)/g)) fonts.add(`assets/${match[1]}`)
        }
        for (const fileName of fonts)
          tags.push({
            tag: 'link',
            attrs: { rel: 'preload', as: 'font', type: 'font/woff2', crossorigin: true, href: `/${fileName}` },
            injectTo: 'head',
          })
        return { html, tags }
      },
    },
  }
}

// The program's version has one home, CMake's project(VERSION) in the
// repository's CMakeLists.txt. The program's build passes it in; a
// development server or a test run reads it from there.
function programVersion(): string {
  const cmake = readFileSync(path.join(import.meta.dirname, '..', 'CMakeLists.txt'), 'utf8')
  const found = /project\(\s*\w+\s+VERSION\s+(\d+\.\d+\.\d+)/.exec(cmake)
  if (!found) throw new Error('CMakeLists.txt names no project(... VERSION x.y.z)')
  return found[1]
}
process.env.VITE_APP_VERSION ??= `v${programVersion()}`

export default defineConfig(({ mode }) => ({
  plugins: [
    react(),
    tailwindcss(),
    excalidrawOffline(path.resolve(import.meta.dirname, 'node_modules')),
    scalarOffline(),
    separateViewerZod(),
    firstScreen(loadEnv(mode, import.meta.dirname, 'VITE_')),
    entryReport(),
  ],
  resolve: {
    alias: {
      '@': path.resolve(import.meta.dirname, './src'),
      '@fontsource-files': path.resolve(import.meta.dirname, './node_modules/@fontsource/assistant/files'),
    },
  },
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    // The host hashes script elements into its content security policy; the
    // only preloads are the first screen's (see firstScreen): preload links
    // for every lazy screen would only add requests at start.
    modulePreload: false,
    // Fonts and icons stay files of their own (the asset table stores them
    // brotli-packed; inlining would only grow the entry chunk).
    assetsInlineLimit: 0,
    // Two lazy chunks are larger than Vite's warning limit and cannot be
    // split further: the API reference viewer (about 2.5 MB, the reference
    // library in one piece), fetched only when an OpenAPI item is shown, and
    // the drawing library's font subsetting (about 1.8 MB, HarfBuzz's
    // WebAssembly inlined), fetched only when a drawing is exported. The
    // limit sits just above the larger of them, so a new large chunk still
    // warns; the start-up script, which every start waits for, is kept under
    // 1 MiB by tools/measure-size.mjs (bench/ui.sh).
    chunkSizeWarningLimit: 2600,
    // Gzip sizes of several hundred files slow the build and say nothing
    // here: the program serves brotli (tools/measure-size.mjs).
    reportCompressedSize: false,
    rolldownOptions: {
      output: {
        assetFileNames: (asset) => {
          const name = asset.names?.[0] ?? ''
          const base = name.replace(/\.woff2$/, '')
          if (fontFaceNames[base]) return `assets/${fontFaceNames[base]}-[hash][extname]`
          return 'assets/[name]-[hash][extname]'
        },
      },
    },
  },
  server: {
    port: 1420,
    strictPort: true,
  },
  test: {
    environment: 'jsdom',
    globals: true,
    setupFiles: ['./src/testing/setup-tests.ts'],
    include: ['src/**/*.test.{ts,tsx}', 'tools/**/*.test.ts'],
    css: false,
    // The reference viewer's packages import their style sheets from
    // JavaScript: only Vite's own transform can load them.
    server: { deps: { inline: [/@scalar\/api-reference/] } },
    restoreMocks: true,
    testTimeout: 20000,
    maxWorkers: 4,
    // Console records of passing tests are noise; a failing test shows its own.
    silent: 'passed-only',
  },
}))
