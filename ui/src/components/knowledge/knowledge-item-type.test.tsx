import { render } from '@testing-library/react'
import { describe, expect, it, vi } from 'vitest'
import {
  allKinds,
  hubCreateKinds,
  isKnowledgeItemType,
  kindToSlug,
  knowledgeItemKinds,
  paletteKinds,
  railKinds,
  slugToKind,
} from '@/config/knowledge-item-kinds'
import { getKnowledgeItemTypeLabel, KnowledgeItemTypeIcon } from './knowledge-item-type'

describe('kinds for display', () => {
  it.each([
    ['codeSnippet', 'Code Snippet'],
    ['githubRepo', 'GitHub Repository'],
    ['documentation', 'Documentation'],
    ['note', 'Note'],
    ['link', 'Link'],
    ['openapi', 'OpenAPI Specification'],
    ['design', 'System Design'],
    ['runbook', 'Runbook'],
  ])('%s is labelled %s', (kind, label) => {
    expect(getKnowledgeItemTypeLabel(kind)).toBe(label)
  })

  it('refuses other values', () => {
    vi.spyOn(console, 'error').mockImplementation(() => undefined)
    expect(() => getKnowledgeItemTypeLabel('code-snippet')).toThrow('Unknown knowledge item type: code-snippet')
    expect(() => render(<KnowledgeItemTypeIcon type="" />)).toThrow('Type is required')
    expect(() => render(<KnowledgeItemTypeIcon type="video" />)).toThrow('Unknown knowledge item type: video')
  })

  it('sizes the square and pads it by a quarter, at least 4 pixels', () => {
    const { container, rerender } = render(<KnowledgeItemTypeIcon type="note" size={40} isActive />)
    const box = container.firstElementChild as HTMLElement
    expect(box.style.width).toBe('40px')
    expect(box.style.padding).toBe('10px')
    expect(box.className).toContain('border-yellow-500/40')
    rerender(<KnowledgeItemTypeIcon type="note" />)
    expect((container.firstElementChild as HTMLElement).style.padding).toBe('4px')
  })
})

describe('the kinds table', () => {
  it('maps every kind to its slug and back; built-in names are not kinds', () => {
    for (const kind of allKinds) expect(slugToKind(kindToSlug(kind))).toBe(kind)
    expect(allKinds).toHaveLength(8)
    for (const name of ['toString', 'constructor', '__proto__', 'hasOwnProperty']) {
      expect(isKnowledgeItemType(name)).toBe(false)
      expect(kindToSlug(name)).toBeUndefined()
      expect(slugToKind(name)).toBeUndefined()
      expect(() => getKnowledgeItemTypeLabel(name)).toThrow(`Unknown knowledge item type: ${name}`)
    }
  })

  it('gives the rail, the palette and the hub menu their own orders and names', () => {
    expect(railKinds.map((k) => knowledgeItemKinds[k].pluralLabel)).toEqual([
      'Code Snippets', 'Documentation', 'Runbooks', 'Links', 'Designs', 'OpenAPI Specifications', 'Notes',
    ])
    expect(paletteKinds.map((k) => `${knowledgeItemKinds[k].shortcut?.label}:${knowledgeItemKinds[k].shortcut?.letter}`)).toEqual([
      'Code Snippet:C', 'Documentation:D', 'Runbook:R', 'Note:T', 'Link:L', 'Design:G', 'OpenAPI Specification:O',
    ])
    expect(hubCreateKinds.map(getKnowledgeItemTypeLabel)).toEqual([
      'Code Snippet', 'Documentation', 'Runbook', 'Note', 'System Design', 'OpenAPI Specification', 'Link',
    ])
    expect(knowledgeItemKinds.githubRepo.shortcut).toBeNull()
  })
})
