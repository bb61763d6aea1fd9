import { describe, expect, it } from 'vitest'
import { KnowledgeItemType, kindToSlug, slugToKind } from '@/types/knowledge-item'
import { accountPath, browsePath, createPath, editPath, homePath, settingsPath, viewPath } from './paths'

describe('path builders', () => {
  it.each([
    [homePath(), '/'],
    [browsePath(), '/items'],
    [browsePath(null), '/items'],
    [browsePath(KnowledgeItemType.CodeSnippet), '/items/code-snippet'],
    [browsePath(KnowledgeItemType.GitHubRepo), '/items/github-repo'],
    [viewPath(KnowledgeItemType.OpenApi, 'abc'), '/items/openapi/abc'],
    [createPath(KnowledgeItemType.Design), '/items/design/create'],
    [editPath(KnowledgeItemType.CodeSnippet, 'id-7'), '/items/code-snippet/id-7/edit'],
    [accountPath(), '/account'],
    [settingsPath(), '/settings'],
  ])('%s is %s', (built, expected) => {
    expect(built).toBe(expected)
  })

  it('maps every kind to its slug and back, and nothing else', () => {
    for (const kind of Object.values(KnowledgeItemType)) {
      expect(slugToKind(kindToSlug(kind))).toBe(kind)
    }
    expect(kindToSlug('codeSnippet')).toBe('code-snippet')
    expect(kindToSlug('code-snippet')).toBeUndefined()
    expect(slugToKind('codeSnippet')).toBeUndefined()
    expect(slugToKind('')).toBeUndefined()
  })
})
