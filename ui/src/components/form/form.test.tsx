import { render, screen } from '@testing-library/react'
import userEvent from '@testing-library/user-event'
import { useForm } from 'react-hook-form'
import { describe, expect, it, vi } from 'vitest'
import { Form } from '@/components/ui/form'
import { FormFooter, type FormFooterProps } from './form-footer'
import { TagsRow, TextAreaRow, TextRow } from './form-rows'

interface Values {
  title: string
  notes: string
  tags: string[]
}

function Rows({ disabled }: { disabled?: boolean }) {
  const form = useForm<Values>({ defaultValues: { title: 'Kept', notes: '', tags: ['ops'] } })
  return (
    <Form {...form}>
      <form>
        <TextRow control={form.control} name="title" label="Title *" help="A clear title" disabled={disabled} />
        <TextAreaRow control={form.control} name="notes" label="Notes" disabled={disabled} />
        <TagsRow control={form.control} name="tags" />
        <output data-testid="values">{JSON.stringify(form.watch())}</output>
      </form>
    </Form>
  )
}

describe('form rows', () => {
  it('label their fields, so every row, the tags too, is found and typed into by its label', async () => {
    render(<Rows />)
    expect(screen.getByLabelText('Title *')).toHaveValue('Kept')
    expect(screen.getByLabelText('Title *')).toHaveAccessibleDescription('A clear title')
    await userEvent.type(screen.getByLabelText('Notes'), 'why')
    await userEvent.type(screen.getByLabelText('Tags'), 'infra{Enter}')
    expect(JSON.parse(screen.getByTestId('values').textContent!)).toEqual({ title: 'Kept', notes: 'why', tags: ['ops', 'infra'] })
  })

  it('lock the text rows while the form is busy', () => {
    render(<Rows disabled />)
    expect(screen.getByLabelText('Title *')).toBeDisabled()
    expect(screen.getByLabelText('Notes')).toBeDisabled()
  })
})

describe('FormFooter', () => {
  const footer = (props: Partial<FormFooterProps>) =>
    render(
      <form>
        <FormFooter submitText="Save Note" pending={false} canSubmit {...props} />
      </form>,
    )

  it('shows Cancel only with somewhere to go back to', async () => {
    const cancel = vi.fn()
    const { unmount } = footer({ onCancel: cancel })
    await userEvent.click(screen.getByRole('button', { name: 'Cancel' }))
    expect(cancel).toHaveBeenCalledOnce()
    unmount()
    footer({})
    expect(screen.queryByRole('button', { name: 'Cancel' })).toBeNull()
  })

  it.each([
    ['with its words', 'Saving...', 'Saving...'],
    ['named by the spinner alone', undefined, 'Saving'],
  ])('while saving, shows the spinner %s and cannot be pressed again', (_, busyText, name) => {
    footer({ pending: true, canSubmit: false, busyText, onCancel: () => {}, cancelDisabled: true })
    expect(screen.getByRole('button', { name })).toBeDisabled()
    expect(screen.getByRole('button', { name: 'Cancel' })).toBeDisabled()
    expect(screen.queryByText('Save Note')).toBeNull()
  })
})
