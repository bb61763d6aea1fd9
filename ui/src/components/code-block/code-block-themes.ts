import type { PrismTheme } from 'prism-react-renderer'

// Highlighting palettes for read-only code, on a transparent background so
// the block takes the colour of the card it sits on. They follow the editor's
// token colours, so a snippet looks the same in its editor and in a note.

const tokenStyles = (p: Record<string, string>): PrismTheme['styles'] => [
  { types: ['comment', 'prolog', 'doctype', 'cdata'], style: { color: p.comment, fontStyle: 'italic' } },
  { types: ['string', 'char', 'attr-value', 'regex', 'inserted', 'template-string'], style: { color: p.string } },
  { types: ['number'], style: { color: p.number } },
  { types: ['boolean', 'constant', 'null', 'nil'], style: { color: p.bool } },
  { types: ['keyword', 'atrule', 'important', 'selector', 'tag', 'deleted'], style: { color: p.keyword } },
  { types: ['operator', 'entity', 'url'], style: { color: p.operator } },
  { types: ['class-name', 'builtin', 'maybe-class-name', 'namespace'], style: { color: p.type } },
  { types: ['punctuation'], style: { color: p.punctuation } },
  { types: ['attr-name', 'property'], style: { color: p.operator } },
  { types: ['function', 'function-variable', 'method'], style: { color: p.fn } },
  { types: ['variable', 'parameter'], style: { color: p.text } },
  { types: ['title', 'bold'], style: { fontWeight: 'bold' } },
]

export const codeBlockDarkTheme: PrismTheme = {
  plain: { color: '#e2e8f0', backgroundColor: 'transparent' },
  styles: tokenStyles({
    comment: '#6b7280',
    string: '#10b981',
    number: '#f59e0b',
    bool: '#8b5cf6',
    keyword: '#ec4899',
    operator: '#06b6d4',
    type: '#f59e0b',
    punctuation: '#94a3b8',
    fn: '#3b82f6',
    text: '#e2e8f0',
  }),
}

export const codeBlockLightTheme: PrismTheme = {
  plain: { color: '#1e293b', backgroundColor: 'transparent' },
  styles: tokenStyles({
    comment: '#64748b',
    string: '#059669',
    number: '#d97706',
    bool: '#7c3aed',
    keyword: '#dc2626',
    operator: '#0891b2',
    type: '#d97706',
    punctuation: '#64748b',
    fn: '#2563eb',
    text: '#1e293b',
  }),
}
