import type { KnowledgeItem } from '@/types/knowledge-item'

const codeExtensions: Record<string, string> = {
  javascript: 'js', jsx: 'jsx', typescript: 'ts', tsx: 'tsx', python: 'py', ruby: 'rb', go: 'go', rust: 'rs', java: 'java',
  csharp: 'cs', cpp: 'cpp', c: 'c', php: 'php', swift: 'swift', kotlin: 'kt', html: 'html', xml: 'xml', css: 'css',
  scss: 'scss', sql: 'sql', shell: 'sh', powershell: 'ps1', json: 'json', yaml: 'yaml', markdown: 'md',
}

function extensionOf(item: KnowledgeItem): string {
  switch (item.knowledgeItemType) {
    case 'codeSnippet':
      return codeExtensions[item.language ?? ''] ?? 'txt'
    case 'documentation':
    case 'note':
      return item.format === 'markdown' ? 'md' : item.format === 'html' ? 'html' : 'txt'
    case 'runbook':
    case 'design':
      return 'json'
    case 'openapi':
      return item.format === 'yaml' ? 'yaml' : 'json'
    default:
      return 'txt'
  }
}

/** A file name for an item's content: its title without path characters, and an extension for its kind. */
export function downloadFileName(item: KnowledgeItem): string {
  // eslint-disable-next-line no-control-regex -- control characters are exactly what a file name must not hold
  const base = (item.title ?? '').replace(/[/\\:*?"<>|\u0000-\u001f]+/g, ' ').replace(/\s+/g, ' ').trim() || 'item'
  return `${base.slice(0, 100)}.${extensionOf(item)}`
}
