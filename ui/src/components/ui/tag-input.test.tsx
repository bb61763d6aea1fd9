import * as React from 'react'
import { render, screen } from '@testing-library/react'
import userEvent from '@testing-library/user-event'
import { describe, expect, it, vi } from 'vitest'
import { TagInput, type TagInputProps } from './tag-input'

function Controlled({ initial = [], onSubmit, ...props }: Partial<TagInputProps> & { initial?: string[]; onSubmit?: () => void }) {
  const [tags, setTags] = React.useState<string[]>(initial)
  return (
    <form
      onSubmit={(e) => {
        e.preventDefault()
        onSubmit?.()
      }}
    >
      <TagInput id="tags" value={tags} onChange={setTags} {...props} />
      <output data-testid="tags">{JSON.stringify(tags)}</output>
    </form>
  )
}

const tagsNow = () => JSON.parse(screen.getByTestId('tags').textContent ?? '[]') as string[]
const input = () => screen.getByRole('textbox')

describe('TagInput', () => {
  it.each([
    ['C#', [], 'Tags can only contain letters, numbers, spaces, and hyphens'],
    ['Rust', ['rust'], 'This tag already exists'],
    ['x'.repeat(51), [], 'Tag cannot exceed 50 characters'],
  ])('refuses %j with its message', async (typed, initial, message) => {
    render(<Controlled initial={initial} />)
    await userEvent.type(input(), `${typed}{Enter}`)
    expect(screen.getByRole('alert')).toHaveTextContent(message)
    expect(screen.getByRole('alert')).toHaveAttribute('id', 'tag-input-error')
    expect(input()).toHaveAttribute('aria-invalid', 'true')
    expect(input()).toHaveAttribute('aria-describedby', 'tag-input-error')
    expect(tagsNow()).toEqual(initial)
    // Any key clears the shown error.
    await userEvent.type(input(), 'a')
    expect(screen.queryByRole('alert')).toBeNull()
  })

  it('names the minimum length, in the plural when it is not 1', async () => {
    render(<Controlled minTagLength={3} />)
    await userEvent.type(input(), 'ab{Enter}')
    expect(screen.getByRole('alert')).toHaveTextContent(/^Tag must be at least 3 characters$/)
  })

  it('adds nothing for a blank text, silently', async () => {
    render(<Controlled />)
    await userEvent.type(input(), '   {Enter}')
    expect(tagsNow()).toEqual([])
    expect(screen.queryByRole('alert')).toBeNull()
  })

  it('accepts underscores, adds on Enter and comma without submitting, trims, and never types the comma', async () => {
    const onSubmit = vi.fn()
    render(<Controlled onSubmit={onSubmit} />)
    await userEvent.type(input(), '  snake_case  {Enter}')
    await userEvent.type(input(), 'two,')
    expect(tagsNow()).toEqual(['snake_case', 'two'])
    expect(input()).toHaveValue('')
    expect(onSubmit).not.toHaveBeenCalled()
    expect(screen.getAllByRole('listitem')).toHaveLength(2)
  })

  it('Tab adds and moves the focus on; the Add button adds too', async () => {
    render(
      <>
        <Controlled />
        <button type="button">next</button>
      </>,
    )
    await userEvent.type(input(), 'alpha')
    await userEvent.tab()
    expect(tagsNow()).toEqual(['alpha'])
    expect(document.activeElement).not.toBe(input())

    expect(screen.getByRole('button', { name: 'Add tag' })).toBeDisabled()
    await userEvent.type(input(), 'beta')
    await userEvent.click(screen.getByRole('button', { name: 'Add tag' }))
    expect(tagsNow()).toEqual(['alpha', 'beta'])
  })

  it('Backspace in the empty input removes the last tag; a chip button removes its tag', async () => {
    render(<Controlled initial={['a', 'b', 'c']} />)
    await userEvent.click(input())
    await userEvent.keyboard('{Backspace}')
    expect(tagsNow()).toEqual(['a', 'b'])
    await userEvent.click(screen.getByRole('button', { name: 'Remove a tag' }))
    expect(tagsNow()).toEqual(['b'])
    expect(document.activeElement).toBe(input())
  })

  it('with duplicates allowed, Backspace and a chip button remove only that one chip', async () => {
    render(<Controlled initial={['x', 'y', 'x', 'x']} allowDuplicates />)
    await userEvent.click(input())
    await userEvent.keyboard('{Backspace}')
    expect(tagsNow()).toEqual(['x', 'y', 'x'])
    await userEvent.click(screen.getAllByRole('button', { name: 'Remove x tag' })[0])
    expect(tagsNow()).toEqual(['y', 'x'])
  })

  it('moves between chips with the arrows and deletes the marked chip', async () => {
    render(<Controlled initial={['a', 'b', 'c']} />)
    await userEvent.click(input())
    await userEvent.keyboard('{ArrowLeft}')
    expect(document.activeElement).toHaveTextContent('c')
    await userEvent.keyboard('{ArrowLeft}')
    expect(document.activeElement).toHaveTextContent('b')
    await userEvent.keyboard('{Delete}')
    expect(tagsNow()).toEqual(['a', 'c'])
    expect(document.activeElement).toBe(input())
  })

  it('stops at the maximum: input and Add disabled, and the maximum shown', async () => {
    const twenty = Array.from({ length: 20 }, (_, i) => `t${i}`)
    render(<Controlled initial={twenty} />)
    expect(input()).toBeDisabled()
    expect(input()).toHaveAttribute('placeholder', 'Maximum 20 tags reached')
    expect(screen.getByRole('button', { name: 'Add tag' })).toBeDisabled()
    expect(screen.getByRole('alert')).toHaveTextContent('Maximum of 20 tags reached')
  })

  it('shows the empty state inside a region named "Tag input"', () => {
    render(<Controlled />)
    expect(screen.getByRole('region', { name: 'Tag input' })).toHaveTextContent('No tags added yet')
    expect(input()).toHaveAttribute('placeholder', 'Add tags')
  })
})
