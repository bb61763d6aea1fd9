import * as React from 'react'
import { useMutation } from '@tanstack/react-query'
import type { FieldValues, UseFormReturn } from 'react-hook-form'
import { toast } from 'sonner'

export interface FormSubmissionOptions<TValues extends FieldValues, TResult> {
  form: UseFormReturn<TValues>
  onSubmit: (values: TValues) => Promise<TResult>
  onSuccess?: (result: TResult, values: TValues) => void
  onError?: (error: unknown, values: TValues) => void
  successMessage?: string
  errorMessage?: string
  /** Retries after a failure; the wait grows as the attempt number times `retryDelay`. */
  retry?: number
  retryDelay?: number
}

/**
 * Runs a form's submit action as a mutation with the form's current values:
 * a toast for success or failure, the caller's follow-up, and a cancel that
 * asks before unsaved changes are dropped. `handleSubmit` never fails.
 */
export function useFormSubmission<TValues extends FieldValues, TResult = unknown>({
  form,
  onSubmit,
  onSuccess,
  onError,
  successMessage = 'Successfully saved',
  errorMessage = 'An error occurred while saving',
  retry = 0,
  retryDelay = 1000,
}: FormSubmissionOptions<TValues, TResult>) {
  const mutation = useMutation({
    mutationFn: onSubmit,
    retry,
    retryDelay: (attempt) => attempt * retryDelay,
    onSuccess: (result, values) => {
      toast.success(successMessage)
      onSuccess?.(result, values)
    },
    onError: (error, values) => {
      toast.error(errorMessage)
      console.error('Form submission error:', error)
      onError?.(error, values)
    },
  })

  const { mutateAsync } = mutation
  const handleSubmit = React.useCallback(async () => {
    try {
      await mutateAsync(form.getValues())
    } catch {
      // Reported by the toast and the console already.
    }
  }, [form, mutateAsync])

  const handleCancel = React.useCallback(
    (action: () => void) => {
      // Compared here rather than read from the form state, which only tracks
      // dirtiness for components that read it while rendering.
      const dirty = JSON.stringify(form.getValues()) !== JSON.stringify(form.formState.defaultValues ?? {})
      if (dirty && !window.confirm('You have unsaved changes. Are you sure you want to cancel?')) return
      action()
    },
    [form],
  )

  return {
    handleSubmit,
    handleCancel,
    isSubmitting: mutation.isPending,
    isSuccess: mutation.isSuccess,
    isError: mutation.isError,
    error: mutation.error,
    reset: mutation.reset,
  }
}
