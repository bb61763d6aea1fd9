import * as React from 'react'
import { render, screen } from '@testing-library/react'
import userEvent from '@testing-library/user-event'
import { useForm } from 'react-hook-form'
import { zodResolver } from '@hookform/resolvers/zod'
import { z } from 'zod'
import { describe, expect, it } from 'vitest'
import { Form, FormControl, FormDescription, FormField, FormItem, FormLabel, FormMessage, useFormField } from './form'
import { Input } from './input'
import { Progress } from './progress'
import { Tabs, TabsContent, TabsList, TabsTrigger } from './tabs'
import { Command, CommandEmpty, CommandInput, CommandList } from './command'
import { SidebarMenuButton, SidebarProvider } from './sidebar'

const schema = z.object({ title: z.string().min(1, 'Title is required') })

function TitleForm() {
  const form = useForm<z.infer<typeof schema>>({ resolver: zodResolver(schema), defaultValues: { title: 'ok' }, mode: 'onChange' })
  return (
    <Form {...form}>
      <form>
        <FormField
          control={form.control}
          name="title"
          render={({ field }) => (
            <FormItem>
              <FormLabel>Title</FormLabel>
              <FormControl>
                <Input {...field} />
              </FormControl>
              <FormDescription>A clear title</FormDescription>
              <FormMessage />
            </FormItem>
          )}
        />
      </form>
    </Form>
  )
}

describe('form pieces', () => {
  it('show nothing for a valid field and exactly the schema message for an invalid one', async () => {
    render(<TitleForm />)
    const input = screen.getByLabelText('Title')
    expect(document.querySelector('[data-slot=form-message]')).toBeNull()
    expect(input).toHaveAttribute('aria-invalid', 'false')
    const describedBy = input.getAttribute('aria-describedby') ?? ''
    expect(describedBy).toMatch(/-form-item-description$/)

    await userEvent.clear(input)
    const message = await screen.findByText('Title is required')
    expect(message).toHaveAttribute('data-slot', 'form-message')
    expect(input).toHaveAttribute('aria-invalid', 'true')
    expect(input.getAttribute('aria-describedby')).toBe(`${describedBy} ${message.id}`)
    expect(screen.getByText('Title')).toHaveAttribute('data-error', 'true')
  })

  it('useFormField outside a FormField fails with its text', () => {
    function Stray() {
      useFormField()
      return null
    }
    function Host() {
      const form = useForm()
      return (
        <Form {...form}>
          <Stray />
        </Form>
      )
    }
    const quiet = console.error
    console.error = () => undefined
    try {
      expect(() => render(<Host />)).toThrow('useFormField should be used within <FormField>')
    } finally {
      console.error = quiet
    }
  })
})

describe('Progress', () => {
  it.each([
    [undefined, 'translateX(-100%)'],
    [50, 'translateX(-50%)'],
    [100, 'translateX(-0%)'],
  ])('value %s shifts the indicator by %s', (value, transform) => {
    const { container } = render(<Progress value={value} />)
    expect((container.querySelector('[data-slot=progress-indicator]') as HTMLElement).style.transform).toBe(transform)
  })
})

describe('Tabs', () => {
  it('leaving a tab discards what it held', async () => {
    function Counter() {
      const [n, setN] = React.useState(0)
      return <button onClick={() => setN(n + 1)}>count {n}</button>
    }
    render(
      <Tabs defaultValue="a">
        <TabsList>
          <TabsTrigger value="a">A</TabsTrigger>
          <TabsTrigger value="b">B</TabsTrigger>
        </TabsList>
        <TabsContent value="a">
          <Counter />
        </TabsContent>
        <TabsContent value="b">other</TabsContent>
      </Tabs>,
    )
    await userEvent.click(screen.getByText('count 0'))
    expect(screen.getByText('count 1')).toBeInTheDocument()
    await userEvent.click(screen.getByRole('tab', { name: 'B' }))
    await userEvent.click(screen.getByRole('tab', { name: 'A' }))
    expect(screen.getByText('count 0')).toBeInTheDocument()
  })
})

describe('small kit pieces keep what the caller gives', () => {
  it('CommandEmpty keeps its own classes and adds the caller\'s', async () => {
    render(
      <Command>
        <CommandInput value="zzz" />
        <CommandList>
          <CommandEmpty className="text-destructive">Nothing</CommandEmpty>
        </CommandList>
      </Command>,
    )
    const empty = await screen.findByText('Nothing')
    expect(empty).toHaveClass('text-destructive', 'py-6', 'text-center')
  })

  it('the outline menu button draws its ring with the colour variable itself (the colours are oklch)', () => {
    render(
      <SidebarProvider>
        <SidebarMenuButton variant="outline">Item</SidebarMenuButton>
      </SidebarProvider>,
    )
    const button = screen.getByRole('button', { name: 'Item' })
    expect(button.className).toContain('shadow-[0_0_0_1px_var(--sidebar-border)]')
    expect(button.className).not.toContain('hsl(')
  })
})
