import * as React from 'react'
import { Bot, Check, Copy } from 'lucide-react'
import { toast } from 'sonner'
import { Avatar, AvatarFallback } from '@/components/ui/avatar'
import { Button } from '@/components/ui/button'
import { writeClipboardText } from '@/lib/platform'
import { cn } from '@/lib/utils'
import type { ChatMessage } from '../sample-data'
import { formatClockTime } from '../time'

const COPIED_FOR_MS = 2000

/** One message in the chat layout: the assistant on the left, the user on the right. */
export function ChatMessageView({ message }: { message: ChatMessage }) {
  const [copied, setCopied] = React.useState(false)
  const timer = React.useRef<number | undefined>(undefined)
  React.useEffect(() => () => window.clearTimeout(timer.current), [])

  const copy = async () => {
    try {
      await writeClipboardText(message.content)
    } catch {
      toast.error('Failed to copy message')
      return
    }
    setCopied(true)
    window.clearTimeout(timer.current)
    timer.current = window.setTimeout(() => setCopied(false), COPIED_FOR_MS)
  }

  const isUser = message.role === 'user'
  return (
    <div data-role={message.role} className={cn('flex gap-2', isUser && 'flex-row-reverse')}>
      <Avatar className="size-7">
        <AvatarFallback className={cn('text-[10px]', !isUser && 'bg-primary/15 text-primary')}>
          {isUser ? 'You' : <Bot className="size-4" />}
        </AvatarFallback>
      </Avatar>
      <div className={cn('flex max-w-[80%] flex-col gap-1', isUser && 'items-end')}>
        <div
          className={cn(
            'rounded-lg px-3 py-2 text-sm whitespace-pre-wrap break-words',
            isUser ? 'bg-primary text-primary-foreground' : 'bg-muted',
          )}
        >
          {message.content}
        </div>
        <div className="flex items-center gap-1 text-[11px] text-muted-foreground">
          <time dateTime={message.timestamp.toISOString()}>{formatClockTime(message.timestamp)}</time>
          {!isUser && (
            <Button variant="ghost" size="icon" className="size-6" aria-label="Copy message" title="Copy message" onClick={copy}>
              {copied ? <Check className="size-3 text-green-600" /> : <Copy className="size-3" />}
            </Button>
          )}
        </div>
      </div>
    </div>
  )
}

export function TypingIndicator() {
  return (
    <div className="flex gap-2" data-testid="typing-indicator" aria-label="Assistant is typing">
      <Avatar className="size-7">
        <AvatarFallback className="bg-primary/15 text-primary">
          <Bot className="size-4" />
        </AvatarFallback>
      </Avatar>
      <div className="flex items-center gap-1 rounded-lg bg-muted px-3 py-2">
        {[0, 150, 300].map((delay) => (
          <span
            key={delay}
            className="size-1.5 animate-bounce rounded-full bg-muted-foreground"
            style={{ animationDelay: `${delay}ms` }}
          />
        ))}
      </div>
    </div>
  )
}
