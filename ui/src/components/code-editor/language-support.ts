import type { Extension } from '@codemirror/state'
import { javascript } from '@codemirror/lang-javascript'
import { html } from '@codemirror/lang-html'
import { xml } from '@codemirror/lang-xml'
import { css } from '@codemirror/lang-css'
import { json } from '@codemirror/lang-json'

// Editor language support by code-language value. The common languages come
// with the editor itself; the rest are separate script files fetched the first
// time a snippet needs them. Anything without its own support (ruby, go,
// shell, yaml, unknown texts...) is edited with JavaScript support, which at
// least colours strings, numbers and comments.

type Loader = () => Extension | Promise<Extension>

const loaders: Record<string, Loader> = {
  javascript: () => javascript(),
  typescript: () => javascript({ typescript: true }),
  jsx: () => javascript({ jsx: true }),
  tsx: () => javascript({ jsx: true, typescript: true }),
  html: () => html(),
  xml: () => xml(),
  css: () => css(),
  scss: () => css(),
  json: () => json(),
  markdown: () => import('@codemirror/lang-markdown').then((m) => m.markdown()),
  python: () => import('@codemirror/lang-python').then((m) => m.python()),
  java: () => import('@codemirror/lang-java').then((m) => m.java()),
  cpp: () => import('@codemirror/lang-cpp').then((m) => m.cpp()),
  c: () => import('@codemirror/lang-cpp').then((m) => m.cpp()),
  rust: () => import('@codemirror/lang-rust').then((m) => m.rust()),
  sql: () => import('@codemirror/lang-sql').then((m) => m.sql()),
  php: () => import('@codemirror/lang-php').then((m) => m.php()),
}

/** Built support, kept for as long as the interface runs. Failed loads are not kept. */
const cache = new Map<string, Extension>()

export function cachedLanguageSupport(language: string): Extension | undefined {
  return cache.get(language)
}

/** The language support of a value: from the cache, else built (and fetched when needed) and cached. */
export async function loadLanguageSupport(language: string): Promise<Extension> {
  const cached = cache.get(language)
  if (cached) return cached
  const load = Object.prototype.hasOwnProperty.call(loaders, language) ? loaders[language] : loaders.javascript
  const support = await load()
  cache.set(language, support)
  return support
}

/** Forgets every built support (tests only). */
export function clearLanguageSupportCache(): void {
  cache.clear()
}
