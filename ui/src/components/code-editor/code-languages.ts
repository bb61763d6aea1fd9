// The languages a code snippet can be written in, in the order the language
// select lists them, with the names users see. Light on purpose: the forms
// read it without loading the editor.

export const codeLanguages = [
  'javascript', 'jsx', 'typescript', 'tsx', 'python', 'ruby', 'go', 'rust', 'java', 'csharp', 'cpp', 'c', 'php',
  'swift', 'kotlin', 'html', 'xml', 'css', 'scss', 'sql', 'shell', 'powershell', 'json', 'yaml', 'markdown',
] as const

export type CodeLanguage = (typeof codeLanguages)[number]

const labels: Record<CodeLanguage, string> = {
  javascript: 'JavaScript',
  jsx: 'React JSX',
  typescript: 'TypeScript',
  tsx: 'React TSX',
  python: 'Python',
  ruby: 'Ruby',
  go: 'Go',
  rust: 'Rust',
  java: 'Java',
  csharp: 'C#',
  cpp: 'C++',
  c: 'c',
  php: 'PHP',
  swift: 'Swift',
  kotlin: 'Kotlin',
  html: 'HTML',
  xml: 'Xml',
  css: 'CSS',
  scss: 'SCSS',
  sql: 'SQL',
  shell: 'Shell',
  powershell: 'PowerShell',
  json: 'JSON',
  yaml: 'YAML',
  markdown: 'Markdown',
}

/** The 25 code-snippet languages, in select order. */
export function getCodeLanguages(): CodeLanguage[] {
  return [...codeLanguages]
}

export function isCodeLanguage(value: unknown): value is CodeLanguage {
  return typeof value === 'string' && Object.prototype.hasOwnProperty.call(labels, value)
}

/** The display label of a language value; undefined for any other text. */
export function getCodeLanguageLabel(value: string): string | undefined {
  return isCodeLanguage(value) ? labels[value] : undefined
}
