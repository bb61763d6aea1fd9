import { Search } from 'lucide-react'
import { Input } from '@/components/ui/input'
import { cn } from '@/lib/utils'

/** The search field at the top of a side panel, with its magnifier inside. */
export function PanelSearch({
  value,
  onChange,
  placeholder,
  className,
}: {
  value: string
  onChange: (value: string) => void
  placeholder: string
  className?: string
}) {
  return (
    <div className={cn('relative', className)}>
      <Search className="pointer-events-none absolute top-1/2 left-2 size-4 -translate-y-1/2 text-muted-foreground" />
      <Input value={value} onChange={(e) => onChange(e.target.value)} placeholder={placeholder} className="h-8 pl-8" />
    </div>
  )
}

/** What a side panel's list says when it shows nothing: one text while searching, another when empty. */
export function PanelEmpty({ searching, whenSearching, whenEmpty }: { searching: boolean; whenSearching: string; whenEmpty: string }) {
  return <p className="p-4 text-center text-sm text-muted-foreground">{searching ? whenSearching : whenEmpty}</p>
}
