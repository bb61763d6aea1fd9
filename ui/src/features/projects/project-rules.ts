import { z } from 'zod'

/** The create and manage forms' rule. */
export const projectFormSchema = z.object({
  name: z.string().min(1, 'Project name is required').max(100, 'Project name must be less than 100 characters'),
  description: z.string().optional(),
  tags: z.array(z.string()).optional(),
})

export type ProjectFormValues = z.infer<typeof projectFormSchema>

/** What a record must look like before the collection shows or sends it. */
export const projectRecordSchema = z.object({
  id: z.string(),
  name: z.string(),
  description: z.string().nullish(),
  tags: z.array(z.string()).nullish(),
  createdAt: z.number().optional(),
  updatedAt: z.number().optional(),
})

/**
 * A project's initials for its avatar: the words are what any run of blanks
 * separates (leading and trailing blanks ignored); two words or more give
 * their first letters, one word its first two characters; upper-cased.
 * Characters, not UTF-16 units, so a leading emoji stays whole.
 */
export function projectInitials(name: string): string {
  const words = name.trim().split(/\s+/).filter(Boolean)
  if (words.length === 0) return ''
  if (words.length >= 2) return (Array.from(words[0])[0] + Array.from(words[1])[0]).toUpperCase()
  return Array.from(words[0]).slice(0, 2).join('').toUpperCase()
}
