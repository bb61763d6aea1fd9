import * as React from 'react'
import { useForm } from 'react-hook-form'
import { zodResolver } from '@hookform/resolvers/zod'
import type { z } from 'zod'
import { FileIcon, FolderOpen, Loader2, Save } from 'lucide-react'
import { toast } from 'sonner'
import { Button } from '@/components/ui/button'
import { FormFooter } from '@/components/form/form-footer'
import { TagsRow, TextAreaRow, TextRow } from '@/components/form/form-rows'
import { Form, FormDescription, FormField, FormItem, FormLabel } from '@/components/ui/form'
import { InlineMessage } from '@/components/ui/inline-message'
import { designSchema } from '@/features/knowledge-items/schemas'
import { addFile } from '@/features/knowledge-items/api/add-file'
import { deleteFile } from '@/features/knowledge-items/api/delete-file'
import { openFileDialog, saveFileDialog, writeTextFile } from '@/lib/platform'
import {
  defaultDrawingFileName,
  designFormats,
  fileNameOf,
  isSupportedDesignFile,
  supportedDesignFormatsText,
  titleFromFileName,
} from '../design-format'

export interface DesignFormValues {
  title: string
  description: string
  tags: string[]
  fileId: string
}

interface FileReference {
  name: string
  path: string
  id: string
}

export interface DesignFormProps {
  /** Completes when the command succeeded; false when the submit was ignored; throws when it failed. */
  onSubmit: (values: DesignFormValues) => Promise<boolean | void>
  onCancel?: () => void
  isSubmitting?: boolean
  initialValues?: Partial<DesignFormValues>
  mode?: 'create' | 'edit'
  source?: 'upload' | 'excalidraw'
  excalidrawData?: string | null
}

export function DesignForm({
  onSubmit,
  onCancel,
  isSubmitting = false,
  initialValues,
  mode = 'create',
  source = 'upload',
  excalidrawData,
}: DesignFormProps) {
  const form = useForm<DesignFormValues>({
    resolver: zodResolver(designSchema as unknown as z.ZodType<DesignFormValues, DesignFormValues>),
    defaultValues: {
      title: initialValues?.title ?? '',
      description: initialValues?.description ?? '',
      tags: initialValues?.tags ?? [],
      fileId: initialValues?.fileId ?? '',
    },
    mode: 'onChange',
  })
  const [file, setFile] = React.useState<FileReference | null>(() =>
    mode === 'edit' && initialValues?.fileId ? { name: 'Previously uploaded file', path: '', id: initialValues.fileId } : null,
  )
  const [error, setError] = React.useState<string | null>(null)
  const [busyText, setBusyText] = React.useState<string | null>(null)

  // Files this form stored that no item links yet: dropped when they are
  // replaced, when the form is cancelled or left without a submit.
  const unlinked = React.useRef(new Set<string>())
  const submitted = React.useRef(false)
  const forget = React.useCallback((id: string) => {
    if (!unlinked.current.delete(id)) return
    deleteFile(id).catch((e) => console.error('Error removing an unused design file:', e))
  }, [])
  React.useEffect(() => {
    const pending = unlinked.current
    return () => {
      if (submitted.current) return
      for (const id of pending) deleteFile(id).catch((e) => console.error('Error removing an unused design file:', e))
      pending.clear()
    }
  }, [])

  // The drawing a stored drawing file holds, and where the user put it. When
  // the drawing is kept again with changes, that file no longer shows what
  // the user drew: it is dropped, and the save is offered again at the same
  // place, so the item is never filed with an outdated drawing.
  const savedDrawing = React.useRef<string | null>(null)
  const savedPath = React.useRef('')
  const [redrawn, setRedrawn] = React.useState(false)
  React.useEffect(() => {
    const saved = savedDrawing.current
    if (source !== 'excalidraw' || saved === null || !excalidrawData || saved === excalidrawData) return
    savedDrawing.current = null
    const id = form.getValues('fileId')
    setFile(null)
    form.setValue('fileId', '', { shouldDirty: true, shouldValidate: true })
    if (id) forget(id)
    setRedrawn(true)
  }, [source, excalidrawData, form, forget])

  const busy = isSubmitting || busyText !== null
  const fileLabel = source === 'excalidraw' ? 'Design File' : 'Upload Design File'

  const takeFile = (reference: FileReference) => {
    const previous = form.getValues('fileId')
    unlinked.current.add(reference.id)
    form.setValue('fileId', reference.id, { shouldDirty: true, shouldValidate: true })
    setFile(reference)
    if (previous && previous !== reference.id) forget(previous)
    if (form.getValues('title') === '') {
      form.setValue('title', titleFromFileName(reference.name), { shouldDirty: true, shouldValidate: true })
    }
  }

  // Each way of choosing a file reports its failures with one log line and one message.
  const failed = (log: string, text: string) => (e: unknown) => {
    console.error(log, e)
    setError(text)
  }
  const uploadFailed = failed('Error uploading file:', 'Failed to upload file. Please try again.')
  const drawingFailed = failed('Error saving/uploading Excalidraw file:', 'Failed to save Excalidraw file. Please try again.')

  /** Stores the file at `path`, written first by `write` if given, and takes it for the form. */
  const storeFile = async (path: string, busy: string, onError: (e: unknown) => void, write?: () => Promise<void>) => {
    setBusyText(busy)
    try {
      await write?.()
      const name = fileNameOf(path)
      takeFile({ name, path, id: await addFile(path, name) })
      return true
    } catch (e) {
      onError(e)
      return false
    } finally {
      setBusyText(null)
    }
  }

  const upload = async () => {
    setError(null)
    const path = await openFileDialog({
      title: 'Select Design File',
      filters: [
        { name: 'Design Files', extensions: [...designFormats] },
        { name: 'All Files', extensions: ['*'] },
      ],
    }).catch((e) => {
      uploadFailed(e)
      return null
    })
    if (!path) return
    if (!isSupportedDesignFile(fileNameOf(path))) {
      setError(`Unsupported file format. Supported formats: ${supportedDesignFormatsText}`)
      return
    }
    await storeFile(path, 'Uploading file...', uploadFailed)
  }

  const saveDrawing = async () => {
    setError(null)
    setRedrawn(false)
    const drawing = excalidrawData
    if (!drawing) {
      setError('No Excalidraw data to save. Please create a design first.')
      return
    }
    const path = await saveFileDialog({
      title: 'Save Excalidraw Design',
      defaultPath: savedPath.current || defaultDrawingFileName(form.getValues('title')),
      filters: [
        { name: 'Excalidraw Files', extensions: ['excalidraw'] },
        { name: 'JSON Files', extensions: ['json'] },
      ],
    }).catch((e) => {
      drawingFailed(e)
      return null
    })
    if (!path) return
    savedPath.current = path
    if (await storeFile(path, 'Saving and uploading design...', drawingFailed, () => writeTextFile(path, drawing))) {
      savedDrawing.current = drawing
    }
  }

  const replace = () => {
    const id = form.getValues('fileId')
    setFile(null)
    form.setValue('fileId', '', { shouldDirty: true, shouldValidate: true })
    if (id) forget(id)
  }

  const cancel = () => {
    for (const id of [...unlinked.current]) forget(id)
    onCancel?.()
  }

  const submit = form.handleSubmit(async (values) => {
    submitted.current = true
    try {
      const outcome = await onSubmit(values)
      if (outcome === false) {
        submitted.current = false
        return
      }
      unlinked.current.clear()
      toast.success(mode === 'create' ? 'Design created successfully!' : 'Design updated successfully!')
    } catch (e) {
      submitted.current = false
      console.error('Error submitting design:', e)
      toast.error(mode === 'create' ? 'Failed to create design' : 'Failed to update design')
    }
  })

  const canSubmit = !busy && form.formState.isValid && (mode === 'create' || form.formState.isDirty)

  return (
    <Form {...form}>
      <form onSubmit={submit} className="space-y-6" data-testid="design-form" noValidate>
        <TextRow
          control={form.control}
          name="title"
          label="Title *"
          placeholder="Enter a title for your design"
          help="A clear title helps you find this design later"
          disabled={busy}
        />
        <TextAreaRow
          control={form.control}
          name="description"
          label="Description"
          placeholder="Add a description or notes about this design"
          help="Provide context or usage notes for this design"
          disabled={busy}
        />
        <TagsRow control={form.control} name="tags" help="Tags help organize and find your designs later" />
        <FormField
          control={form.control}
          name="fileId"
          render={() => (
            <FormItem>
              <FormLabel>{`${fileLabel} *`}</FormLabel>
              {file ? (
                <div className="flex items-start gap-3 rounded-md border p-3" data-testid="design-file-card">
                  <FileIcon className="mt-0.5 size-5 text-muted-foreground" />
                  <div className="min-w-0 flex-1 text-sm">
                    <div className="font-medium break-all">{file.name}</div>
                    {file.path && <div className="text-xs break-all text-muted-foreground">{file.path}</div>}
                    <div className="text-xs text-muted-foreground">File ID: {file.id}</div>
                  </div>
                  {source === 'upload' && (
                    <Button type="button" variant="link" size="sm" className="h-auto p-0" onClick={replace} disabled={busy}>
                      Replace file
                    </Button>
                  )}
                </div>
              ) : source === 'upload' ? (
                <Button type="button" variant="outline" onClick={upload} disabled={busy}>
                  <FolderOpen /> Browse for Design File
                </Button>
              ) : (
                <div className="space-y-2">
                  <Button type="button" variant="outline" onClick={saveDrawing} disabled={busy || !excalidrawData}>
                    <Save /> Save Excalidraw Design
                  </Button>
                  {!excalidrawData && (
                    <p className="text-sm text-muted-foreground">Create your design using the Excalidraw canvas above, then save it here.</p>
                  )}
                </div>
              )}
              {!file && (
                <FormDescription>
                  {source === 'excalidraw' ? 'Your design has been saved in Excalidraw format' : `Supported formats: ${supportedDesignFormatsText}`}
                </FormDescription>
              )}
            </FormItem>
          )}
        />
        {redrawn && !file && (
          <InlineMessage type="info" message="The drawing changed after it was saved to a file. Save it again to file the new drawing." />
        )}
        {error && <InlineMessage type="error" message={error} />}
        {busyText && (
          <div className="flex items-center gap-2 rounded-md bg-blue-500/10 p-3 text-sm text-blue-600 dark:text-blue-300">
            <Loader2 className="size-4 animate-spin" />
            {busyText}
          </div>
        )}
        <FormFooter
          onCancel={onCancel && cancel}
          cancelDisabled={busy}
          canSubmit={canSubmit}
          pending={isSubmitting}
          busyText="Saving..."
          submitText={mode === 'create' ? 'Create Design' : 'Update Design'}
        />
      </form>
    </Form>
  )
}
