import { cn } from '@/lib/utils'

const widths = ['w-3/4', 'w-1/2', 'w-5/6', 'w-2/3', 'w-4/5']

/** What the editor's box shows while the editor or its language loads. */
export function EditorPlaceholder({ className }: { className?: string }) {
  return (
    <div data-slot="editor-placeholder" aria-busy="true" className={cn('flex gap-3 p-3', className)}>
      <div className="flex w-6 flex-col gap-2">
        {widths.map((w) => (
          <div key={w} className="h-3.5 w-4 animate-pulse rounded bg-muted" />
        ))}
      </div>
      <div className="flex flex-1 flex-col gap-2">
        {widths.map((w) => (
          <div key={w} className={cn('h-3.5 animate-pulse rounded bg-muted', w)} />
        ))}
      </div>
    </div>
  )
}
