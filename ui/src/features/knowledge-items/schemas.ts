import { z } from 'zod'
import type { KnowledgeItemType } from '@/types/knowledge-item'
import { codeLanguages } from '@/components/code-editor/code-languages'

// The form rules of the item kinds: the forms check what the user types
// against them, and a create request is checked again before it is sent.
// "githubRepo" has none: this version cannot create such items.

export { codeLanguages }

// Any absolute URL of any scheme, as the WHATWG parser takes it.
const isUrl = (value: string) => {
  try {
    new URL(value)
    return true
  } catch {
    return false
  }
}
const url = z.string().refine(isUrl, 'Must be a valid URL')
const optionalUrl = z
  .string()
  .refine((v) => v === '' || isUrl(v), 'Must be a valid URL')
  .optional()
const uuid = z
  .string()
  .regex(
    /^([0-9a-f]{8}-[0-9a-f]{4}-[1-8][0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}|0{8}-0{4}-0{4}-0{4}-0{12})$/i,
    'Must be a valid file',
  )

export const itemBaseSchema = z.object({
  title: z.string().min(1, 'Title is required').max(200, 'Title must be less than 200 characters'),
  description: z.string().optional(),
  tags: z.array(z.string()).optional().default([]),
  projectId: z.string().optional(),
})

export const codeSnippetSchema = itemBaseSchema.extend({
  content: z.string().min(1, 'Code content is required'),
  language: z.enum(codeLanguages, 'Please select a programming language.'),
})

export const documentationSchema = itemBaseSchema.extend({
  content: z.string().min(1, 'Documentation content is required'),
  format: z.string().optional(),
  sourceUrl: optionalUrl,
  version: z.string().optional(),
})

export const linkSchema = itemBaseSchema.extend({
  url,
  favicon: z.string().optional(),
  thumbnail: z.string().optional(),
})

export const designSchema = itemBaseSchema.extend({
  fileId: uuid,
  sourceUrl: optionalUrl,
})

export const openApiSchema = itemBaseSchema.extend({
  content: z.string().min(1, 'OpenAPI specification is required'),
  format: z.string().optional(),
  version: z.string().optional(),
  sourceUrl: optionalUrl,
})

export const noteSchema = itemBaseSchema.extend({
  content: z.string().min(1, 'Note content is required'),
  format: z.string().optional(),
})

export const runbookStepSchema = z.object({
  id: z.string(),
  title: z.string().min(1, 'Step title is required'),
  content: z.string().min(1, 'Step content is required'),
  order: z.number().int().min(0),
  estimatedDuration: z.string().optional(),
  isOptional: z.boolean().default(false),
  dependencies: z.array(z.string()).default([]),
})

export const runbookVariableSchema = z.object({
  name: z.string().min(1, 'Variable name is required'),
  description: z.string().optional(),
  defaultValue: z.string().optional(),
  required: z.boolean().default(false),
})

export const runbookSchema = itemBaseSchema.extend({
  content: z.string().min(1, 'Runbook content is required'),
  steps: z.array(runbookStepSchema).min(1, 'At least one step is required'),
  prerequisites: z.array(z.string()).default([]),
  variables: z.array(runbookVariableSchema).default([]),
  estimatedDuration: z.string().optional(),
  difficulty: z.enum(['beginner', 'intermediate', 'advanced']).optional(),
  category: z.string().optional(),
})

/**
 * A runbook's stored content as its view reads it. Unlike the form rule, an
 * empty step list is readable (it shows as 0 % done).
 */
export const runbookContentSchema = z.object({
  content: z.string(),
  steps: z.array(runbookStepSchema),
  prerequisites: z.array(z.string()).default([]),
  variables: z.array(runbookVariableSchema).default([]),
  estimatedDuration: z.string().optional(),
  difficulty: z.enum(['beginner', 'intermediate', 'advanced']).optional(),
  category: z.string().optional(),
})

export type RunbookContent = z.infer<typeof runbookContentSchema>

export const knowledgeItemSchemas: Partial<Record<KnowledgeItemType, z.ZodType>> = {
  codeSnippet: codeSnippetSchema,
  documentation: documentationSchema,
  link: linkSchema,
  design: designSchema,
  openapi: openApiSchema,
  note: noteSchema,
  runbook: runbookSchema,
}

/** The rule of a kind; undefined for "githubRepo" and any other text. */
export function getItemSchema(kind: string): z.ZodType | undefined {
  return Object.prototype.hasOwnProperty.call(knowledgeItemSchemas, kind)
    ? knowledgeItemSchemas[kind as KnowledgeItemType]
    : undefined
}

/** Checks form values against their kind's rule; throws for a kind without one. */
export function validateItemForm(kind: string, values: unknown) {
  const schema = getItemSchema(kind)
  if (!schema) throw new Error(`Unknown content type: ${kind}`)
  return schema.safeParse(values)
}
