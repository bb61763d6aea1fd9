import { Prism } from 'prism-react-renderer'

// Highlighting grammars. The highlighter ships with a set of grammars built
// in; the others are Prism's own grammar files, each a separate script fetched
// the first time a block needs it. A grammar file registers itself into the
// page's global `Prism`, and extends the grammars it depends on, so those must
// be loaded first: PHP without "markup-templating" breaks every later block.

const builtIn = new Set([
  'javascript', 'jsx', 'tsx', 'swift', 'kotlin', 'rust', 'go', 'cpp', 'python', 'json', 'yaml', 'markdown', 'html', 'xml', 'markup',
])

interface Grammar {
  /** Grammars this one extends; each is loaded (or built in) before it. */
  requires: string[]
  load: () => Promise<unknown>
}

const grammars: Record<string, Grammar> = {
  typescript: { requires: [], load: () => import('prismjs/components/prism-typescript') },
  ruby: { requires: [], load: () => import('prismjs/components/prism-ruby') },
  java: { requires: [], load: () => import('prismjs/components/prism-java') },
  csharp: { requires: [], load: () => import('prismjs/components/prism-csharp') },
  c: { requires: [], load: () => import('prismjs/components/prism-c') },
  php: { requires: ['markup-templating'], load: () => import('prismjs/components/prism-php') },
  css: { requires: [], load: () => import('prismjs/components/prism-css') },
  scss: { requires: ['css'], load: () => import('prismjs/components/prism-scss') },
  sql: { requires: [], load: () => import('prismjs/components/prism-sql') },
  shell: { requires: [], load: () => import('prismjs/components/prism-bash') },
  powershell: { requires: [], load: () => import('prismjs/components/prism-powershell') },
}

// Not offered as languages of their own; only loaded for the grammars above.
const helpers: Record<string, Grammar> = {
  'markup-templating': { requires: [], load: () => import('prismjs/components/prism-markup-templating') },
}

const aliases: Record<string, string> = {
  js: 'javascript',
  ts: 'typescript',
  bash: 'shell',
  sh: 'shell',
  html: 'markup',
  xml: 'markup',
  py: 'python',
  rb: 'ruby',
  cs: 'csharp',
  'c#': 'csharp',
  'c++': 'cpp',
  md: 'markdown',
}

const loaded = new Set(['text', 'plain'])
const pending = new Map<string, Promise<void>>()

/** The language name after lower-casing and aliases ("sh" → "shell", "c#" → "csharp"). */
export function normalizePrismLanguage(language: string): string {
  const lower = language.toLowerCase()
  return aliases[lower] ?? lower
}

export function isPrismLanguageBuiltIn(language: string): boolean {
  return builtIn.has(normalizePrismLanguage(language))
}

/** True for built-in and loadable languages (after aliases). */
export function isPrismLanguageSupported(language: string): boolean {
  const name = normalizePrismLanguage(language)
  return builtIn.has(name) || Object.prototype.hasOwnProperty.call(grammars, name)
}

/** True once the language can be highlighted without loading anything. */
export function isPrismLanguageReady(language: string): boolean {
  const name = normalizePrismLanguage(language)
  return builtIn.has(name) || loaded.has(name)
}

let globalReady = false
function ensureGlobalPrism() {
  if (globalReady) return
  ;(globalThis as { Prism?: unknown }).Prism = Prism
  globalReady = true
  console.log('Global Prism object initialized')
}

function loadGrammar(name: string, grammar: Grammar): Promise<void> {
  const running = pending.get(name)
  if (running) return running
  const job = (async () => {
    ensureGlobalPrism()
    for (const dependency of grammar.requires) {
      const dep = grammars[dependency] ?? helpers[dependency]
      if (!loaded.has(dependency) && dep) await loadGrammar(dependency, dep)
    }
    await grammar.load()
    loaded.add(name)
  })()
  pending.set(name, job)
  // A failed load may be tried again later.
  job.catch(() => undefined).finally(() => pending.delete(name))
  return job
}

/** Loads the grammar of a language unless it is built in or already loaded. */
export async function loadPrismLanguage(language: string): Promise<void> {
  const name = normalizePrismLanguage(language)
  if (loaded.has(name) || builtIn.has(name)) return
  const grammar = Object.prototype.hasOwnProperty.call(grammars, name) ? grammars[name] : undefined
  if (!grammar) {
    console.warn(`No import path for language '${name}'`)
    return
  }
  try {
    await loadGrammar(name, grammar)
    loaded.add(language)
  } catch (error) {
    console.error(`Failed to load language '${name}':`, error)
    throw error
  }
}

const preloaded = ['typescript', 'css', 'sql']

/** Loads the grammars most often met in notes, side by side; failures are only logged. */
export async function preloadPrismLanguages(): Promise<void> {
  try {
    await Promise.all(
      preloaded.map((name) =>
        loadPrismLanguage(name).catch((error) => console.warn(`Failed to preload language '${name}':`, error)),
      ),
    )
  } catch (error) {
    console.error('Error during language preloading:', error)
  }
}
