import { useEffect, useRef, useState } from 'react'
import { Loader2 } from 'lucide-react'
import { cn } from '@/lib/utils'

const SHOW_DELAY_MS = 500
const MIN_VISIBLE_MS = 200

const sizes = { sm: 'size-4', md: 'size-6', lg: 'size-10', xl: 'size-14' }

export interface LoaderProps {
  loading?: boolean
  size?: keyof typeof sizes
  fullScreen?: boolean
  label?: string
  className?: string
}

// A spinner that does not flash: shown at once when mounted already loading,
// otherwise only when loading lasts past SHOW_DELAY_MS, and once shown it stays
// for at least MIN_VISIBLE_MS.
function useDelayedVisibility(loading: boolean): boolean {
  const [visible, setVisible] = useState(loading)
  const shownAt = useRef<number | null>(loading ? Date.now() : null)

  useEffect(() => {
    if (loading) {
      if (shownAt.current !== null) {
        setVisible(true)
        return
      }
      const timer = setTimeout(() => {
        shownAt.current = Date.now()
        setVisible(true)
      }, SHOW_DELAY_MS)
      return () => clearTimeout(timer)
    }
    if (shownAt.current === null) {
      setVisible(false)
      return
    }
    const remaining = MIN_VISIBLE_MS - (Date.now() - shownAt.current)
    const hide = () => {
      shownAt.current = null
      setVisible(false)
    }
    if (remaining <= 0) {
      hide()
      return
    }
    const timer = setTimeout(hide, remaining)
    return () => clearTimeout(timer)
  }, [loading])

  return visible
}

export function Loader({ loading = false, size = 'md', fullScreen = false, label = 'Loading...', className }: LoaderProps) {
  const visible = useDelayedVisibility(loading)
  if (!visible) return null
  const spinner = (
    <div role="status" className={cn('flex items-center justify-center', className)}>
      <Loader2 className={cn('animate-spin text-primary', sizes[size])} aria-hidden="true" />
      <span className="sr-only">{label}</span>
    </div>
  )
  if (!fullScreen) return spinner
  return <div className="fixed inset-0 z-50 flex items-center justify-center bg-background">{spinner}</div>
}
