import { AlertCircle, CheckCircle2 } from 'lucide-react'
import { cn } from '@/lib/utils'

export interface InlineMessageProps {
  type: 'success' | 'error' | 'info'
  message?: string | null
  className?: string
  id?: string
}

const tone = {
  success: 'bg-success/10 text-success',
  error: 'bg-destructive/10 text-destructive',
  info: 'bg-info/10 text-info',
}

export function InlineMessage({ type, message, className, id }: InlineMessageProps) {
  if (!message) return null
  const Icon = type === 'success' ? CheckCircle2 : AlertCircle
  return (
    <div id={id} role="alert" className={cn('flex items-center gap-2 rounded-md px-3 py-2 text-sm', tone[type], className)}>
      <Icon className="size-4 shrink-0" aria-hidden="true" />
      <span>{message}</span>
    </div>
  )
}
