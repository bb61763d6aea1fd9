import type { KnowledgeItemType } from '@/types/knowledge-item'

/** The words a kind's create and edit pages use for their buttons, toasts and log lines. */
export interface FormTexts {
  /** How the item is named in messages ("code snippet"). */
  noun: string
  /** The noun as a toast starts it ("Code snippet"). */
  Noun: string
  save: string
  update: string
  /** Shown beside the spinner while saving; none shows the spinner alone. */
  busy?: string
  /** False when creating shows no success toast (code snippets land on their list at once). */
  createdToast: boolean
}

export const formTexts: Partial<Record<KnowledgeItemType, FormTexts>> = {
  codeSnippet: { noun: 'code snippet', Noun: 'Code snippet', save: 'Save Snippet', update: 'Update Snippet', createdToast: false },
  documentation: {
    noun: 'documentation',
    Noun: 'Documentation',
    save: 'Save Documentation',
    update: 'Update Documentation',
    busy: 'Saving...',
    createdToast: true,
  },
  link: { noun: 'link', Noun: 'Link', save: 'Save Link', update: 'Update Link', createdToast: true },
  note: { noun: 'note', Noun: 'Note', save: 'Save Note', update: 'Update Note', createdToast: true },
}
