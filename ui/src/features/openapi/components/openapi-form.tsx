import * as React from 'react'
import { useForm, useWatch } from 'react-hook-form'
import { zodResolver } from '@hookform/resolvers/zod'
import type { z } from 'zod'
import { Upload } from 'lucide-react'
import { FormFooter } from '@/components/form/form-footer'
import { SelectRow, TagsRow, TextAreaRow, TextRow } from '@/components/form/form-rows'
import { Form, FormControl, FormDescription, FormField, FormItem, FormLabel, FormMessage } from '@/components/ui/form'
import { Tabs, TabsContent, TabsList, TabsTrigger } from '@/components/ui/tabs'
import { Textarea } from '@/components/ui/textarea'
import { openApiSchema } from '@/features/knowledge-items/schemas'
import {
  detectOpenApiFormat,
  documentTitle,
  documentVersion,
  openApiFormats,
  openApiVersions,
  parseOpenApi,
  type OpenApiFormat,
} from '../parse-openapi'

export interface OpenApiFormValues {
  title: string
  version: string
  format: OpenApiFormat
  content: string
  description: string
  sourceUrl: string
  tags: string[]
  projectId?: string
}

const formatOptions = openApiFormats.map((f) => ({ value: f, label: f.toUpperCase() }))

/** The known versions, and a stored one that is none of them, so it still shows. */
function versionOptions(current: string) {
  const versions: readonly string[] = openApiVersions
  return [...versions, ...(current && !versions.includes(current) ? [current] : [])].map((v) => ({ value: v, label: v }))
}

const MIN_SPEC_HEIGHT = 200
const MAX_SPEC_HEIGHT = 600

/** The format to store: the chosen one when the text reads under it, else the one it reads under. */
export function storedFormat(values: OpenApiFormValues): OpenApiFormat {
  return detectOpenApiFormat(values.content, values.format) ?? values.format
}

export function OpenApiForm({
  mode,
  initialValues,
  isSubmitting,
  onSubmit,
  onCancel,
}: {
  mode: 'create' | 'edit'
  initialValues: OpenApiFormValues
  isSubmitting: boolean
  onSubmit: (values: OpenApiFormValues) => void
  onCancel: () => void
}) {
  const form = useForm<OpenApiFormValues>({
    resolver: zodResolver(openApiSchema as unknown as z.ZodType<OpenApiFormValues, OpenApiFormValues>),
    defaultValues: initialValues,
    mode: 'onChange',
  })
  const format = useWatch({ control: form.control, name: 'format' })
  const content = useWatch({ control: form.control, name: 'content' })
  const version = useWatch({ control: form.control, name: 'version' })
  const [tab, setTab] = React.useState('paste')
  const [readError, setReadError] = React.useState<string | null>(null)
  const [detected, setDetected] = React.useState<OpenApiFormat | null>(null)
  const fileInput = React.useRef<HTMLInputElement>(null)
  const specArea = React.useRef<HTMLTextAreaElement | null>(null)
  const upper = format.toUpperCase()

  // The web view cannot size a text area to its content by style alone.
  React.useLayoutEffect(() => {
    const el = specArea.current
    if (!el) return
    el.style.height = 'auto'
    el.style.height = `${Math.min(Math.max(el.scrollHeight, MIN_SPEC_HEIGHT), MAX_SPEC_HEIGHT)}px`
  }, [content, tab])

  const onFile = async (event: React.ChangeEvent<HTMLInputElement>) => {
    const file = event.target.files?.[0]
    event.target.value = ''
    if (!file) return
    setReadError(null)
    let text: string
    try {
      text = await file.text()
    } catch {
      setReadError('Error reading file')
      return
    }
    form.setValue('content', text, { shouldDirty: true, shouldValidate: true })
    const readsAs = detectOpenApiFormat(text, form.getValues('format'))
    setDetected(readsAs)
    if (!readsAs) return
    if (readsAs !== form.getValues('format')) form.setValue('format', readsAs, { shouldDirty: true, shouldValidate: true })
    const parsed = parseOpenApi(text, readsAs)
    if (!parsed.ok) return
    const title = documentTitle(parsed.document)
    if (title && form.getValues('title') === '') form.setValue('title', title, { shouldDirty: true, shouldValidate: true })
    const version = documentVersion(parsed.document)
    if (version && !form.getValues('version')) form.setValue('version', version, { shouldDirty: true, shouldValidate: true })
  }

  const submit = form.handleSubmit((values) => onSubmit({ ...values, format: storedFormat(values) }))
  const canSubmit = form.formState.isValid && !isSubmitting && (mode === 'create' || form.formState.isDirty)

  return (
    <Form {...form}>
      <form onSubmit={submit} className="space-y-6" data-testid="openapi-form" noValidate>
        <div className="grid gap-4 md:grid-cols-[1fr_10rem_10rem]">
          <TextRow
            control={form.control}
            name="title"
            label="Title *"
            placeholder="Enter a title for your OpenAPI specification"
            help="A descriptive title for your API specification"
          />
          <SelectRow control={form.control} name="version" label="Version *" placeholder="Select version" options={versionOptions(version)} />
          <SelectRow control={form.control} name="format" label="Format *" placeholder="Select format" options={formatOptions} />
        </div>
        <TextAreaRow
          control={form.control}
          name="description"
          label="Description"
          placeholder="Enter a description for your OpenAPI specification"
          help="A brief description of your API specification"
        />
        <Tabs value={tab} onValueChange={setTab}>
          <TabsList>
            <TabsTrigger value="paste">Paste Specification</TabsTrigger>
            <TabsTrigger value="upload">Upload File</TabsTrigger>
          </TabsList>
          <TabsContent value="paste">
            <FormField
              control={form.control}
              name="content"
              render={({ field }) => (
                <FormItem>
                  <FormLabel>OpenAPI Specification *</FormLabel>
                  <FormControl>
                    <Textarea
                      {...field}
                      ref={(el) => {
                        field.ref(el)
                        specArea.current = el
                      }}
                      placeholder={`Paste your OpenAPI ${upper} here`}
                      className="max-h-[600px] min-h-[200px] resize-y font-mono text-xs"
                      spellCheck={false}
                    />
                  </FormControl>
                  <FormDescription>{`Paste your OpenAPI specification in ${upper} format`}</FormDescription>
                  <FormMessage />
                </FormItem>
              )}
            />
          </TabsContent>
          <TabsContent value="upload" className="space-y-2">
            <input ref={fileInput} type="file" accept=".json,.yaml,.yml" className="hidden" onChange={onFile} data-testid="openapi-file-input" />
            <button
              type="button"
              onClick={() => fileInput.current?.click()}
              className="flex w-full flex-col items-center gap-2 rounded-lg border-2 border-dashed p-10 text-center hover:bg-accent/50"
            >
              <Upload className="size-8 text-muted-foreground" />
              {content !== '' && detected ? (
                <>
                  <span className="font-medium">File uploaded successfully</span>
                  <span className="text-sm text-muted-foreground">{`${format.toUpperCase()} format detected`}</span>
                </>
              ) : (
                <>
                  <span className="font-medium">Click to upload or drag and drop</span>
                  <span className="text-sm text-muted-foreground">JSON or YAML files</span>
                </>
              )}
            </button>
            {readError && <p className="text-sm text-destructive">{readError}</p>}
          </TabsContent>
        </Tabs>
        <TextRow
          control={form.control}
          name="sourceUrl"
          type="url"
          label="Source URL"
          placeholder="https://example.com/api-docs"
          help="Original source of this API specification, if applicable"
        />
        <TagsRow control={form.control} name="tags" help="Tags help categorize and find your API specifications later" />
        <FormFooter
          onCancel={onCancel}
          cancelDisabled={isSubmitting}
          canSubmit={canSubmit}
          pending={isSubmitting}
          busyText="Saving..."
          submitText={mode === 'create' ? 'Save OpenAPI Specification' : 'Update OpenAPI Specification'}
        />
      </form>
    </Form>
  )
}
