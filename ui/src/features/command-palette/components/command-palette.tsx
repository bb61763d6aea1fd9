import {
  CommandDialog,
  CommandEmpty,
  CommandGroup,
  CommandInput,
  CommandItem,
  CommandList,
  CommandShortcut,
} from '@/components/ui/command'
import { KnowledgeItemTypeIcon } from '@/components/knowledge/knowledge-item-type'
import { useCommandPalette } from '../hooks/command-context'
import { createShortcuts } from '../hooks/use-palette-shortcuts'

export function CommandPalette() {
  const { isOpen, setIsOpen, isMac, navigateToCreate } = useCommandPalette()
  const shortcutPrefix = isMac ? '⌘⇧' : 'Ctrl+Shift+'
  return (
    <CommandDialog open={isOpen} onOpenChange={setIsOpen} title="Command Palette" description="Search for a command to run...">
      <CommandInput placeholder="Type a command or search..." />
      <CommandList>
        <CommandEmpty>No results found.</CommandEmpty>
        <CommandGroup heading="Create New">
          {createShortcuts.map(({ kind, letter, label }) => (
            <CommandItem
              key={kind}
              value={label}
              onSelect={() => {
                setIsOpen(false)
                navigateToCreate(kind)
              }}
            >
              <KnowledgeItemTypeIcon type={kind} size={20} />
              <span>{label}</span>
              <CommandShortcut>
                {shortcutPrefix}
                {letter}
              </CommandShortcut>
            </CommandItem>
          ))}
        </CommandGroup>
      </CommandList>
    </CommandDialog>
  )
}
