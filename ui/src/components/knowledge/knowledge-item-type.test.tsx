import { render } from '@testing-library/react'
import { describe, expect, it, vi } from 'vitest'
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
