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
      {/* Room for all seven entries; should a short window still make the
          list scroll, its scroll bar stays drawn so the rest can be found. */}
      <CommandList
        className="max-h-[min(26rem,calc(100vh-8rem))] [&::-webkit-scrollbar]:w-2 [&::-webkit-scrollbar-thumb]:rounded-full [&::-webkit-scrollbar-thumb]:bg-border"
      >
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
