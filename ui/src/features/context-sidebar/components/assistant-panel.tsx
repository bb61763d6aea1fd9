import * as React from 'react'
import { ChevronDown, Loader2, Send, Trash2 } from 'lucide-react'
import { Badge } from '@/components/ui/badge'
import { Button } from '@/components/ui/button'
import {
  DropdownMenu,
  DropdownMenuContent,
  DropdownMenuItem,
  DropdownMenuLabel,
  DropdownMenuSeparator,
  DropdownMenuTrigger,
} from '@/components/ui/dropdown-menu'
import { Textarea } from '@/components/ui/textarea'
import { aiModels, sampleChat, sampleFollowUpReply, simulatedReply, type AiModel, type ChatMessage } from '../sample-data'
import { ChatMessageView, TypingIndicator } from './chat-message-view'

const FOLLOW_UP_AFTER_MS = 2000
const REPLY_AFTER_MS = 1500
const MIN_INPUT_HEIGHT = 60
const MAX_INPUT_HEIGHT = 200

/** Runs callbacks later and drops every pending one when the panel goes. */
function useTimers() {
  const timers = React.useRef(new Set<number>())
  React.useEffect(() => {
    const pending = timers.current
    return () => {
      for (const id of pending) window.clearTimeout(id)
      pending.clear()
    }
  }, [])
  return React.useCallback((run: () => void, ms: number) => {
    const id = window.setTimeout(() => {
      timers.current.delete(id)
      run()
    }, ms)
    timers.current.add(id)
  }, [])
}

/** The list of messages, kept scrolled to the newest. */
export function ChatMessageList({ messages, typing = false }: { messages: ChatMessage[]; typing?: boolean }) {
  const end = React.useRef<HTMLDivElement>(null)
  React.useEffect(() => {
    end.current?.scrollIntoView?.({ block: 'end' })
  }, [messages, typing])
  return (
    <div className="flex min-h-0 flex-1 flex-col gap-4 overflow-y-auto p-3" data-testid="chat-messages">
      {messages.map((message) => (
        <ChatMessageView key={message.id} message={message} />
      ))}
      {typing && <TypingIndicator />}
      <div ref={end} />
    </div>
  )
}

export function AssistantPanel() {
  const [messages, setMessages] = React.useState<ChatMessage[]>(() => sampleChat(new Date()))
  const [model, setModel] = React.useState<AiModel>(aiModels[0])
  const [input, setInput] = React.useState('')
  const [isTyping, setIsTyping] = React.useState(true)
  const [isReplying, setIsReplying] = React.useState(false)
  const later = useTimers()
  const textarea = React.useRef<HTMLTextAreaElement>(null)

  // The sample's own follow-up, once when the panel is first shown.
  React.useEffect(() => {
    later(() => {
      setMessages((list) => [
        ...list,
        { id: `assistant-${Date.now()}`, role: 'assistant', content: sampleFollowUpReply, timestamp: new Date() },
      ])
      setIsTyping(false)
    }, FOLLOW_UP_AFTER_MS)
  }, [later])

  // The web view cannot size a text area to its content by style alone.
  React.useLayoutEffect(() => {
    const el = textarea.current
    if (!el) return
    el.style.height = 'auto'
    el.style.height = `${Math.min(Math.max(el.scrollHeight, MIN_INPUT_HEIGHT), MAX_INPUT_HEIGHT)}px`
  }, [input])

  const send = () => {
    const text = input.trim()
    if (text === '' || isReplying) return
    setMessages((list) => [...list, { id: `user-${Date.now()}`, role: 'user', content: text, timestamp: new Date() }])
    setInput('')
    setIsReplying(true)
    later(() => {
      setMessages((list) => [
        ...list,
        { id: `assistant-${Date.now()}`, role: 'assistant', content: simulatedReply(text), timestamp: new Date() },
      ])
      setIsReplying(false)
    }, REPLY_AFTER_MS)
  }

  const onKeyDown = (event: React.KeyboardEvent<HTMLTextAreaElement>) => {
    // Enter that confirms an input-method composition is not a send.
    if (event.key !== 'Enter' || event.shiftKey || event.nativeEvent.isComposing || event.keyCode === 229) return
    event.preventDefault()
    send()
  }

  const clear = () =>
    setMessages([{ id: `assistant-${Date.now()}`, role: 'assistant', content: 'Chat cleared. How can I help you today?', timestamp: new Date() }])

  const choose = (next: AiModel) => {
    setModel(next)
    setMessages((list) => [
      ...list,
      { id: `assistant-${Date.now()}`, role: 'assistant', content: `Model switched to ${next.name}`, timestamp: new Date() },
    ])
  }

  return (
    <div className="flex min-h-0 flex-1 flex-col" data-testid="assistant-panel">
      <div className="flex items-center justify-between gap-2 border-b px-3 py-2">
        <h2 className="text-sm font-semibold">AI Assistant</h2>
        <div className="flex items-center gap-1">
          <Button variant="ghost" size="icon" className="size-7" aria-label="Clear chat" title="Clear chat" onClick={clear}>
            <Trash2 className="size-4" />
          </Button>
          <DropdownMenu>
            <DropdownMenuTrigger asChild>
              <Button variant="outline" size="sm" className="h-7 gap-1 px-2 text-xs" aria-label={`Model: ${model.name}`}>
                {model.name}
                <ChevronDown className="size-3" />
              </Button>
            </DropdownMenuTrigger>
            <DropdownMenuContent align="end" className="w-64">
              <DropdownMenuLabel>Select AI Model</DropdownMenuLabel>
              <DropdownMenuSeparator />
              {aiModels.map((m) => (
                <DropdownMenuItem key={m.id} onSelect={() => choose(m)} className="flex flex-col items-start gap-0.5">
                  <span className="flex items-center gap-2 font-medium">
                    {m.name}
                    {m.badge && (
                      <Badge variant="secondary" className="px-1 py-0 text-[10px]">
                        {m.badge}
                      </Badge>
                    )}
                  </span>
                  <span className="text-xs text-muted-foreground">{m.description}</span>
                </DropdownMenuItem>
              ))}
            </DropdownMenuContent>
          </DropdownMenu>
        </div>
      </div>
      <ChatMessageList messages={messages} typing={isTyping || isReplying} />
      <div className="border-t p-3">
        <div className="flex items-end gap-2">
          <Textarea
            ref={textarea}
            value={input}
            onChange={(e) => setInput(e.target.value)}
            onKeyDown={onKeyDown}
            placeholder="Ask a question..."
            aria-label="Message"
            className="max-h-[200px] min-h-[60px] resize-none"
            rows={2}
          />
          <Button size="icon" aria-label="Send message" onClick={send} disabled={isReplying}>
            {isReplying ? <Loader2 className="animate-spin" /> : <Send />}
          </Button>
        </div>
        <div className="mt-1 flex justify-between text-[11px] text-muted-foreground">
          <span>Using {model.name}</span>
          <span>Shift + Enter for new line</span>
        </div>
      </div>
    </div>
  )
}
