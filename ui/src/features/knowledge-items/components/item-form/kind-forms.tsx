import type { UseFormReturn } from 'react-hook-form'
import type { z } from 'zod'
import { useTheme } from '@/components/theme-provider'
import { CodeEditor, getCodeLanguageLabel, getCodeLanguages } from '@/components/code-editor'
import { FormControl, FormField, FormItem, FormLabel, FormMessage } from '@/components/ui/form'
import type { KnowledgeItem } from '@/types/knowledge-item'
import { codeSnippetSchema, documentationSchema, linkSchema, noteSchema } from '../../schemas'
import { SelectRow, TagsRow, TextAreaRow, TextRow } from '@/components/form/form-rows'
import { formTexts } from './form-texts'
import type { KindFormDefinition } from './item-form-page'

type CodeSnippetValues = z.input<typeof codeSnippetSchema>
type DocumentationValues = z.input<typeof documentationSchema>
type LinkValues = z.input<typeof linkSchema>
type NoteValues = z.input<typeof noteSchema>

const base = (item: KnowledgeItem | null, projectId: string | undefined) => ({
  title: item?.title ?? '',
  description: item?.description ?? '',
  tags: item?.tags ?? [],
  ...(projectId ? { projectId } : {}),
})

const languageOptions = getCodeLanguages().map((value) => ({ value, label: getCodeLanguageLabel(value) ?? value }))

function CodeSnippetFields({ form }: { form: UseFormReturn<CodeSnippetValues> }) {
  const { control, watch } = form
  const { resolvedTheme } = useTheme()
  const language = watch('language') ?? 'javascript'
  return (
    <>
      <div className="grid gap-4 md:grid-cols-[2fr_1fr]">
        <TextRow control={control} name="title" label="Title *" placeholder="Enter a title for your snippet" help="A clear title helps you find this snippet later" />
        <SelectRow control={control} name="language" label="Programming Language *" placeholder="Select language" options={languageOptions} />
      </div>
      <TextAreaRow control={control} name="description" label="Description" placeholder="Add a description or notes about this snippet" help="Provide context or usage notes for this code snippet" />
      <TagsRow control={control} name="tags" help="Tags help organize and find your snippets later" />
      <FormField
        control={control}
        name="content"
        render={({ field }) => (
          <FormItem>
            <div className="flex items-center justify-between">
              <FormLabel>Code *</FormLabel>
              <span className="text-xs text-muted-foreground">{getCodeLanguageLabel(language) ?? language}</span>
            </div>
            <FormControl>
              {/* The box follows the code from 200 to 600 pixels; only longer
                  code scrolls inside it. */}
              <div
                data-slot="snippet-editor"
                className="overflow-hidden rounded-md border [&_.cm-editor]:max-h-[598px] [&_.cm-editor]:min-h-[198px]"
              >
                <CodeEditor value={field.value ?? ''} onChange={field.onChange} language={language} theme={resolvedTheme} />
              </div>
            </FormControl>
            <FormMessage />
          </FormItem>
        )}
      />
    </>
  )
}

const documentationFormats = ['markdown', 'plaintext', 'html'].map((value) => ({ value, label: value[0].toUpperCase() + value.slice(1) }))

function DocumentationFields({ form }: { form: UseFormReturn<DocumentationValues> }) {
  const { control, watch } = form
  const format = watch('format') ?? 'markdown'
  return (
    <>
      <div className="grid gap-4 md:grid-cols-[2fr_1fr]">
        <TextRow control={control} name="title" label="Title *" placeholder="Enter a title for your documentation" help="A descriptive title for your documentation" />
        <SelectRow control={control} name="format" label="Format *" placeholder="Select format" help="The format determines how your content will be displayed" options={documentationFormats} />
      </div>
      <TextAreaRow control={control} name="description" label="Description" placeholder="Enter a description for your documentation" help="A brief description of your documentation" />
      <TextAreaRow control={control} name="content" label="Content *" rows={14} mono placeholder="Enter your documentation content" help={`Write your documentation in ${format} format`} />
      <TextRow control={control} name="sourceUrl" type="url" label="Source URL" placeholder="https://example.com/docs" help="Original source of this documentation, if applicable" />
      <TagsRow control={control} name="tags" help="Tags help categorize and find your documentation later" />
    </>
  )
}

function LinkFields({ form }: { form: UseFormReturn<LinkValues> }) {
  const { control } = form
  return (
    <>
      <TextRow control={control} name="title" label="Title *" placeholder="Enter a title for your link" help="A descriptive title for your link" />
      <TagsRow control={control} name="tags" help="Tags help organize and find your links later" />
      <TextRow control={control} name="url" type="url" label="URL *" placeholder="https://example.com" help="The URL you want to save" />
      <TextAreaRow control={control} name="description" label="Description" placeholder="Enter a description for your link" help="A short description of what this link contains" />
    </>
  )
}

function NoteFields({ form }: { form: UseFormReturn<NoteValues> }) {
  const { control } = form
  return (
    <>
      <TextRow control={control} name="title" label="Title *" placeholder="Enter a title for your note" help="A descriptive title for your note" />
      <TagsRow control={control} name="tags" help="Tags help organize and find your notes later" />
      <TextAreaRow control={control} name="description" label="Description" placeholder="Enter a description for your note" help="A short description of your note" />
      <TextAreaRow control={control} name="content" label="Content *" rows={14} placeholder="Enter your content here" help="You can use plain text for your notes" />
    </>
  )
}

export const codeSnippetForm: KindFormDefinition<CodeSnippetValues> = {
  kind: 'codeSnippet',
  schema: codeSnippetSchema as never,
  texts: formTexts.codeSnippet!,
  values: (item, projectId) => ({
    ...base(item, projectId),
    language: (item?.language || 'javascript') as CodeSnippetValues['language'],
    content: item?.content ?? '',
  }),
  Fields: CodeSnippetFields,
}

export const documentationForm: KindFormDefinition<DocumentationValues> = {
  kind: 'documentation',
  schema: documentationSchema as never,
  texts: formTexts.documentation!,
  values: (item, projectId) => ({
    ...base(item, projectId),
    format: item?.format || 'markdown',
    content: item?.content ?? '',
    sourceUrl: item?.sourceUrl ?? '',
  }),
  Fields: DocumentationFields,
}

export const linkForm: KindFormDefinition<LinkValues> = {
  kind: 'link',
  schema: linkSchema as never,
  texts: formTexts.link!,
  values: (item, projectId) => ({ ...base(item, projectId), url: item?.url ?? '' }),
  Fields: LinkFields,
}

export const noteForm: KindFormDefinition<NoteValues> = {
  kind: 'note',
  schema: noteSchema as never,
  texts: formTexts.note!,
  values: (item, projectId) => ({ ...base(item, projectId), content: item?.content ?? '' }),
  Fields: NoteFields,
}
