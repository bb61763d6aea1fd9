import { cn } from '@/lib/utils'

/** The product name: "Quill" in light grey, "vane" in the primary colour. */
export function Logo({ className }: { className?: string }) {
  return (
    <span className={cn('text-lg font-semibold tracking-tight', className)}>
      <span className="text-zinc-400 dark:text-zinc-300">Quill</span>
      <span className="text-primary">vane</span>
    </span>
  )
}
