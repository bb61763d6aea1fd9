/// <reference types="vitest/config" />
import path from 'node:path'
import { defineConfig } from 'vite'
import react from '@vitejs/plugin-react'
import tailwindcss from '@tailwindcss/vite'
import { excalidrawOffline, scalarOffline } from './tools/offline-libraries.ts'

// The four Latin-subset faces of the Assistant family. They are given the
// family's own face names so the emitted files say what they are.
const fontFaceNames: Record<string, string> = {
  'assistant-latin-400-normal': 'Assistant-Regular',
  'assistant-latin-500-normal': 'Assistant-Medium',
  'assistant-latin-600-normal': 'Assistant-SemiBold',
  'assistant-latin-700-normal': 'Assistant-Bold',
}

export default defineConfig({
  plugins: [react(), tailwindcss(), excalidrawOffline(path.resolve(import.meta.dirname, 'node_modules')), scalarOffline()],
  resolve: {
    alias: {
      '@': path.resolve(import.meta.dirname, './src'),
      '@fontsource-files': path.resolve(import.meta.dirname, './node_modules/@fontsource/assistant/files'),
    },
  },
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    // The page must carry exactly one script element and one style sheet: the
    // host hashes script elements into its content security policy, and
    // preload links for lazy screens would only add requests at start.
    modulePreload: false,
    // Fonts and icons stay files of their own (the asset table stores them
    // brotli-packed; inlining would only grow the entry chunk).
    assetsInlineLimit: 0,
    chunkSizeWarningLimit: 1500,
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
    include: ['src/**/*.test.{ts,tsx}'],
    css: false,
    restoreMocks: true,
    testTimeout: 20000,
    maxWorkers: 4,
    // Console records of passing tests are noise; a failing test shows its own.
    silent: 'passed-only',
  },
})
