import { AlertCircle } from 'lucide-react'
import { Skeleton } from '@/components/ui/skeleton'

/** Grey bars in the shape of a view while its item loads. */
export function ViewSkeleton() {
  return (
    <div data-slot="view-skeleton" aria-busy="true" className="space-y-4">
      <div className="flex items-center gap-3">
        <Skeleton className="size-9" />
        <Skeleton className="h-7 w-64" />
      </div>
      <Skeleton className="h-4 w-96" />
      <Skeleton className="h-[75vh] w-full" />
    </div>
  )
}

export function ErrorLoadingItem({ heading = 'Error Loading Knowledge Item', message }: { heading?: string; message?: string }) {
  return (
    <div role="alert" className="flex flex-col items-center justify-center gap-3 py-16 text-center">
      <AlertCircle className="size-10 text-destructive" />
      <h2 className="text-lg font-semibold">{heading}</h2>
      {message && <p className="max-w-md text-sm text-muted-foreground">{message}</p>}
    </div>
  )
}
