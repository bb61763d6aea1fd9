import { screen, waitFor, within } from '@testing-library/react'
import userEvent from '@testing-library/user-event'
import { describe, expect, it, vi } from 'vitest'
import { useProjectStore } from '@/stores/project-store'
import { signedInBridge, testUser } from '@/testing/fake-bridge'
import { renderApp } from '@/testing/render'
import type { Project } from '@/types/project'
import { projectInitials } from './project-rules'

const USER = testUser.sub

function project(id: string, name: string, extra: Partial<Project> = {}): Project {
  return { id, userId: USER, name, description: null, tags: null, createdAt: 1, updatedAt: 1, ...extra }
}

/** A bridge whose project commands work on an in-memory list, as the native side would. */
function projectBridge(initial: Project[]) {
  let stored = [...initial]
  let next = 100
  // While set, create answers wait for `release`.
  let gate: Promise<void> | null = null
  let release = () => undefined as void
  const hold = () => {
    gate = new Promise<void>((resolve) => (release = resolve))
  }
  const bridge = signedInBridge()
    .answer('get_knowledge_items', [])
    .on('get_projects', () => stored)
    .on('create_project', async (args) => {
      if (gate) await gate
      const request = args.request as Project
      // The native side makes its own id.
      stored = [project(`native-${next++}`, request.name, { description: request.description, tags: request.tags }), ...stored]
      return null
    })
    .on('update_project', (args) => {
      const request = args.request as Project
      stored = stored.map((p) => (p.id === request.id ? { ...p, ...request, updatedAt: 2 } : p))
      return null
    })
    .on('delete_project', (args) => {
      const { id } = args.request as { id: string }
      stored = stored.filter((p) => p.id !== id)
      return null
    })
  return { bridge, stored: () => stored, hold, release: () => release() }
}

async function openSwitcher() {
  await userEvent.click(await screen.findByRole('button', { name: 'Switch project' }))
  return screen.findByRole('menu')
}

async function chooseInSwitcher(name: string) {
  const menu = await openSwitcher()
  await userEvent.click(within(menu).getByRole('menuitem', { name: new RegExp(name) }))
}

async function openManage() {
  const menu = await openSwitcher()
  await userEvent.click(within(menu).getByRole('menuitem', { name: 'Manage projects' }))
  return screen.findByRole('dialog', { name: /Manage Projects/ })
}

describe('project initials', () => {
  it.each([
    ['', ''],
    ['   ', ''],
    ['  web app', 'WA'],
    ['web\t\tapp  server', 'WA'],
    ['quillvane', 'QU'],
    ['q', 'Q'],
    [' x ', 'X'],
    ['😀smile', '😀S'],
  ])('%j gives %j', (name, initials) => {
    expect(projectInitials(name)).toBe(initials)
  })
})

describe('project switcher', () => {
  it('lists the projects, makes one active, and goes back to all projects', async () => {
    projectBridge([project('p-1', 'Alpha Beta'), project('p-2', '  ')])
    renderApp({ route: '/' })
    expect(await screen.findByRole('button', { name: 'Switch project' })).toHaveTextContent('All Projects')

    await chooseInSwitcher('Alpha Beta')
    expect(useProjectStore.getState().activeProject?.id).toBe('p-1')
    expect(screen.getByRole('button', { name: 'Switch project' })).toHaveTextContent('ABAlpha Beta')

    await chooseInSwitcher('All Projects')
    expect(useProjectStore.getState().activeProject).toBeNull()
  })

  it('with no projects holds "All Projects", the heading, "Add project" and "Manage projects"', async () => {
    projectBridge([])
    renderApp({ route: '/' })
    const menu = await openSwitcher()
    expect(within(menu).getAllByRole('menuitem').map((e) => e.textContent)).toEqual(['All Projects', 'Add project', 'Manage projects'])
    expect(within(menu).getByText('Your Projects')).toBeInTheDocument()
  })
})

describe('create modal', () => {
  it.each([
    ['', 'Project name is required'],
    ['x'.repeat(101), 'Project name must be less than 100 characters'],
  ])('refuses the name %j with its message and sends nothing', async (name, message) => {
    const { bridge } = projectBridge([])
    renderApp({ route: '/' })
    const menu = await openSwitcher()
    await userEvent.click(within(menu).getByRole('menuitem', { name: 'Add project' }))
    const dialog = await screen.findByRole('dialog', { name: /Create New Project/ })
    if (name) await userEvent.type(within(dialog).getByPlaceholderText('My Awesome Project'), name)
    await userEvent.click(within(dialog).getByRole('button', { name: 'Create Project' }))
    expect(await within(dialog).findByText(message)).toBeInTheDocument()
    expect(bridge.callsTo('create_project')).toEqual([])
  })

  it('creates a 100-character project, shows it at once, then as the native side stored it', async () => {
    const { bridge, hold, release } = projectBridge([])
    hold()
    renderApp({ route: '/' })
    const menu = await openSwitcher()
    await userEvent.click(within(menu).getByRole('menuitem', { name: 'Add project' }))
    const dialog = await screen.findByRole('dialog', { name: /Create New Project/ })
    const name = 'n'.repeat(100)
    await userEvent.type(within(dialog).getByPlaceholderText('My Awesome Project'), name)
    await userEvent.click(within(dialog).getByRole('button', { name: 'Create Project' }))

    // Shown at once, but not choosable until it is stored.
    expect(await within(dialog).findByRole('button', { name: 'Creating...' })).toBeDisabled()
    const sent = bridge.callsTo('create_project')[0].request as Record<string, unknown>
    expect(Object.keys(sent)).toEqual(['userId', 'id', 'name', 'description', 'tags'])
    expect(sent).toMatchObject({ userId: USER, name, description: '', tags: [] })
    await userEvent.keyboard('{Escape}')
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull())
    const pendingMenu = await openSwitcher()
    expect(within(pendingMenu).getByRole('menuitem', { name: new RegExp(name) })).toHaveAttribute('aria-disabled', 'true')
    await userEvent.keyboard('{Escape}')

    release()
    await waitFor(() => expect(bridge.callsTo('get_projects').length).toBeGreaterThanOrEqual(2))
    // The reload shows the record under the native side's id; choosing it makes that id active.
    await chooseInSwitcher(name)
    await waitFor(() => expect(useProjectStore.getState().activeProject?.id).toMatch(/^native-/))
  })

  it('a failed create shows an error, keeps the dialog and what was typed, and the list returns to what it was', async () => {
    const { bridge } = projectBridge([project('p-1', 'Alpha')])
    bridge.reject('create_project', 'Failed to create project')
    vi.spyOn(console, 'error').mockImplementation(() => undefined)
    renderApp({ route: '/' })
    const menu = await openSwitcher()
    await userEvent.click(within(menu).getByRole('menuitem', { name: 'Add project' }))
    const dialog = await screen.findByRole('dialog', { name: /Create New Project/ })
    await userEvent.type(within(dialog).getByPlaceholderText('My Awesome Project'), 'Doomed')
    await userEvent.click(within(dialog).getByRole('button', { name: 'Create Project' }))

    expect(await screen.findByText('Failed to create project. Please try again.')).toBeInTheDocument()
    expect(within(dialog).getByPlaceholderText('My Awesome Project')).toHaveValue('Doomed')
    expect(within(dialog).getByRole('button', { name: 'Create Project' })).toBeEnabled()
    await userEvent.click(within(dialog).getByRole('button', { name: 'Cancel' }))
    const after = await openSwitcher()
    expect(within(after).queryByText('Doomed')).toBeNull()
    expect(within(after).getByText('Alpha')).toBeInTheDocument()
  })
})

describe('manage modal', () => {
  it('with no projects shows "No projects to manage"', async () => {
    projectBridge([])
    renderApp({ route: '/' })
    const dialog = await openManage()
    expect(within(dialog).getByText('No projects to manage')).toBeInTheDocument()
    expect(within(dialog).getByText('You must create at least one project to manage your projects')).toBeInTheDocument()
  })

  it('renames the active project: enabled only on a real change, sends the whole record, the switcher shows the new name', async () => {
    const { bridge } = projectBridge([project('p-1', 'Alpha', { description: 'd', tags: ['t'], createdAt: 5, updatedAt: 6 })])
    renderApp({ route: '/' })
    await chooseInSwitcher('Alpha')
    const dialog = await openManage()
    const update = within(dialog).getByRole('button', { name: 'Update Project' })
    expect(update).toBeDisabled()
    const name = within(dialog).getByPlaceholderText('My Awesome Project')
    await userEvent.type(name, 'x')
    expect(update).toBeEnabled()
    await userEvent.type(name, '{Backspace}')
    expect(update).toBeDisabled()

    await userEvent.clear(name)
    await userEvent.type(name, 'Renamed')
    await userEvent.click(update)
    expect(await screen.findByText('Project updated successfully!')).toBeInTheDocument()
    expect(bridge.callsTo('update_project')).toEqual([
      {
        userId: USER,
        request: { id: 'p-1', userId: USER, name: 'Renamed', description: 'd', tags: ['t'], createdAt: 5, updatedAt: 6 },
      },
    ])
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull())
    expect(useProjectStore.getState().activeProject?.name).toBe('Renamed')
    expect(screen.getByRole('button', { name: 'Switch project' })).toHaveTextContent('Renamed')
  })

  it('a failed rename shows an error, keeps the typed name and the stored one in the list', async () => {
    const { bridge } = projectBridge([project('p-1', 'Alpha')])
    bridge.reject('update_project', 'Project with id \'p-1\' not found')
    vi.spyOn(console, 'error').mockImplementation(() => undefined)
    vi.spyOn(console, 'log').mockImplementation(() => undefined)
    renderApp({ route: '/' })
    await chooseInSwitcher('Alpha')
    const dialog = await openManage()
    const name = within(dialog).getByPlaceholderText('My Awesome Project')
    await userEvent.clear(name)
    await userEvent.type(name, 'Nope')
    await userEvent.click(within(dialog).getByRole('button', { name: 'Update Project' }))
    expect(await screen.findByText('Failed to update project. Please try again.')).toBeInTheDocument()
    expect(name).toHaveValue('Nope')
    expect(useProjectStore.getState().activeProject?.name).toBe('Alpha')
    expect(screen.getByRole('button', { name: 'Switch project', hidden: true })).toHaveTextContent('Alpha')
  })

  it('asks before dropping unsaved changes on Cancel', async () => {
    projectBridge([project('p-1', 'Alpha')])
    renderApp({ route: '/' })
    await chooseInSwitcher('Alpha')
    const dialog = await openManage()
    await userEvent.type(within(dialog).getByPlaceholderText('My Awesome Project'), ' two')
    const confirm = vi.spyOn(window, 'confirm').mockReturnValueOnce(false).mockReturnValueOnce(true)
    await userEvent.click(within(dialog).getByRole('button', { name: 'Cancel' }))
    expect(confirm).toHaveBeenCalledWith('You have unsaved changes. Are you sure you want to cancel?')
    expect(screen.getByRole('dialog', { name: /Manage Projects/ })).toBeInTheDocument()
    await userEvent.click(within(dialog).getByRole('button', { name: 'Cancel' }))
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull())
  })

  it('deletes the active project after confirmation and clears it; cancelling sends nothing', async () => {
    const { bridge } = projectBridge([project('p-1', 'Alpha'), project('p-2', 'Beta')])
    renderApp({ route: '/' })
    await chooseInSwitcher('Alpha')
    const dialog = await openManage()
    await userEvent.click(within(dialog).getByRole('button', { name: 'Delete Project' }))
    const confirm = await screen.findByRole('alertdialog')
    expect(confirm).toHaveTextContent('Delete "Alpha"?')
    expect(confirm).toHaveTextContent('Knowledge items themselves will not be deleted.')
    await userEvent.click(within(confirm).getByRole('button', { name: 'Cancel' }))
    expect(bridge.callsTo('delete_project')).toEqual([])

    await userEvent.click(within(dialog).getByRole('button', { name: 'Delete Project' }))
    await userEvent.click(within(await screen.findByRole('alertdialog')).getByRole('button', { name: 'Delete Project' }))
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull())
    expect(bridge.callsTo('delete_project')).toEqual([{ userId: USER, request: { id: 'p-1' } }])
    expect(useProjectStore.getState().activeProject).toBeNull()
    expect(screen.getByRole('button', { name: 'Switch project' })).toHaveTextContent('All Projects')
  })

  it('a failed delete shows an error and the project stays, still active', async () => {
    const { bridge } = projectBridge([project('p-1', 'Alpha')])
    bridge.reject('delete_project', 'Failed to delete project')
    vi.spyOn(console, 'error').mockImplementation(() => undefined)
    renderApp({ route: '/' })
    await chooseInSwitcher('Alpha')
    const dialog = await openManage()
    await userEvent.click(within(dialog).getByRole('button', { name: 'Delete Project' }))
    await userEvent.click(within(await screen.findByRole('alertdialog')).getByRole('button', { name: 'Delete Project' }))
    expect(await screen.findByText('Failed to delete project. Please try again.')).toBeInTheDocument()
    expect(useProjectStore.getState().activeProject?.id).toBe('p-1')
    // The first Escape closes the confirmation, the second the dialog under it.
    await userEvent.keyboard('{Escape}')
    await waitFor(() => expect(screen.queryByRole('alertdialog')).toBeNull())
    expect(screen.getByRole('dialog', { name: /Manage Projects/ })).toBeInTheDocument()
    await userEvent.keyboard('{Escape}')
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull())
    const menu = await openSwitcher()
    expect(within(menu).getByText('Alpha')).toBeInTheDocument()
  })

  // Each case opens a layer over the dialog and answers whether it closed.
  it.each([
    [
      'the delete confirmation',
      async (dialog: HTMLElement) => {
        await userEvent.click(within(dialog).getByRole('button', { name: 'Delete Project' }))
        await screen.findByRole('alertdialog')
      },
      () => screen.queryByRole('alertdialog') === null,
    ],
    [
      'the project select',
      async (dialog: HTMLElement) => {
        await userEvent.click(within(dialog).getByRole('combobox'))
        await screen.findByRole('listbox')
      },
      () => screen.queryByRole('listbox') === null,
    ],
  ])('Escape inside %s closes only it: the dialog stays with its edits and nothing is sent', async (_layer, openLayer, layerClosed) => {
    const { bridge } = projectBridge([project('p-1', 'Alpha'), project('p-2', 'Beta')])
    const confirm = vi.spyOn(window, 'confirm')
    renderApp({ route: '/' })
    await chooseInSwitcher('Alpha')
    const dialog = await openManage()
    const name = within(dialog).getByPlaceholderText('My Awesome Project')
    name.focus()
    await userEvent.paste(' edited')
    await openLayer(dialog)
    await userEvent.keyboard('{Escape}')
    await waitFor(() => expect(layerClosed()).toBe(true))
    expect(dialog).toBeInTheDocument()
    expect(name).toBeInTheDocument()
    expect(name).toHaveValue('Alpha edited')
    expect(confirm).not.toHaveBeenCalled()
    expect(useProjectStore.getState().activeProject?.id).toBe('p-1')
    expect(bridge.callsTo('delete_project')).toEqual([])
    expect(bridge.callsTo('update_project')).toEqual([])
  })

  it('Escape on the dialog asks before dropping unsaved edits', async () => {
    projectBridge([project('p-1', 'Alpha')])
    const confirm = vi.spyOn(window, 'confirm').mockReturnValueOnce(false).mockReturnValueOnce(true)
    renderApp({ route: '/' })
    await chooseInSwitcher('Alpha')
    const dialog = await openManage()
    await userEvent.type(within(dialog).getByPlaceholderText('My Awesome Project'), ' edited')
    await userEvent.keyboard('{Escape}')
    expect(confirm).toHaveBeenCalledWith('You have unsaved changes. Are you sure you want to cancel?')
    expect(within(dialog).getByPlaceholderText('My Awesome Project')).toHaveValue('Alpha edited')
    await userEvent.keyboard('{Escape}')
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull())
    expect(confirm).toHaveBeenCalledTimes(2)
  })

  it('Escape on the dialog without edits closes it at once', async () => {
    projectBridge([project('p-1', 'Alpha')])
    const confirm = vi.spyOn(window, 'confirm')
    renderApp({ route: '/' })
    await chooseInSwitcher('Alpha')
    await openManage()
    await userEvent.keyboard('{Escape}')
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull())
    expect(confirm).not.toHaveBeenCalled()
  })
})
