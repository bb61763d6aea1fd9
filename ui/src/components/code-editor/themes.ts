import { createTheme } from '@uiw/codemirror-themes'
import { tags as t } from '@lezer/highlight'

const fontFamily = "'JetBrains Mono', 'Fira Code', 'SF Mono', Consolas, 'Liberation Mono', Menlo, monospace"

/** The editor's dark look: transparent, so it sits on the card behind it. */
export const editorDarkTheme = createTheme({
  theme: 'dark',
  settings: {
    background: 'transparent',
    foreground: '#e2e8f0',
    caret: '#ffffff',
    selection: 'rgba(82, 139, 255, 0.15)',
    selectionMatch: 'rgba(82, 139, 255, 0.15)',
    lineHighlight: 'rgba(255, 255, 255, 0.02)',
    gutterBackground: 'transparent',
    gutterForeground: '#6b7280',
    gutterBorder: 'transparent',
    fontFamily,
    fontSize: '14px',
  },
  styles: [
    { tag: t.comment, color: '#6b7280' },
    { tag: t.variableName, color: '#e2e8f0' },
    { tag: [t.string, t.special(t.brace)], color: '#10b981' },
    { tag: t.number, color: '#f59e0b' },
    { tag: [t.bool, t.null], color: '#8b5cf6' },
    { tag: t.keyword, color: '#ec4899' },
    { tag: t.operator, color: '#06b6d4' },
    { tag: [t.className, t.typeName, t.definition(t.typeName)], color: '#f59e0b' },
    { tag: t.angleBracket, color: '#94a3b8' },
    { tag: t.tagName, color: '#ec4899' },
    { tag: [t.attributeName, t.propertyName], color: '#06b6d4' },
    { tag: t.function(t.variableName), color: '#3b82f6' },
  ],
})

/** The editor's light look. */
export const editorLightTheme = createTheme({
  theme: 'light',
  settings: {
    background: '#ffffff',
    foreground: '#1e293b',
    caret: '#2563eb',
    selection: 'rgba(37, 99, 235, 0.15)',
    selectionMatch: 'rgba(37, 99, 235, 0.15)',
    lineHighlight: 'rgba(59, 130, 246, 0.05)',
    gutterBackground: '#f8fafc',
    gutterForeground: '#64748b',
    gutterBorder: 'transparent',
    fontFamily,
    fontSize: '12px',
  },
  styles: [
    { tag: t.comment, color: '#64748b' },
    { tag: t.variableName, color: '#1e293b' },
    { tag: [t.string, t.special(t.brace)], color: '#059669' },
    { tag: t.number, color: '#d97706' },
    { tag: [t.bool, t.null], color: '#7c3aed' },
    { tag: t.keyword, color: '#dc2626' },
    { tag: t.operator, color: '#0891b2' },
    { tag: [t.className, t.typeName, t.definition(t.typeName)], color: '#d97706' },
    { tag: t.angleBracket, color: '#64748b' },
    { tag: t.tagName, color: '#dc2626' },
    { tag: [t.attributeName, t.propertyName], color: '#0891b2' },
    { tag: t.function(t.variableName), color: '#2563eb' },
  ],
})
