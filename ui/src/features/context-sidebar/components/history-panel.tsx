import * as React from 'react'
import { ArrowLeft, MessageSquare, RotateCw, Search, Trash2 } from 'lucide-react'
import { Badge } from '@/components/ui/badge'
import { Button } from '@/components/ui/button'
import { Tabs, TabsContent, TabsList, TabsTrigger } from '@/components/ui/tabs'
import { sampleConversations, sampleSearches, type Conversation } from '../sample-data'
import { formatRelativeTime } from '../time'
import { ChatMessageList } from './assistant-panel'
import { PanelEmpty, PanelSearch } from './panel-parts'

const includes = (text: string, query: string) => text.toLowerCase().includes(query.toLowerCase())

function ConversationView({ conversation, onBack }: { conversation: Conversation; onBack: () => void }) {
  return (
    <div className="flex min-h-0 flex-1 flex-col" data-testid="conversation-view">
      <div className="flex items-center gap-2 border-b px-3 py-2">
        <Button variant="ghost" size="icon" className="size-7" aria-label="Back" title="Back" onClick={onBack}>
          <ArrowLeft className="size-4" />
        </Button>
        <div className="min-w-0 flex-1">
          <h3 className="truncate text-sm font-semibold">{conversation.title}</h3>
          <p className="text-xs text-muted-foreground">
            {conversation.model} · {conversation.timestamp.toLocaleDateString()}
          </p>
        </div>
        <Button variant="ghost" size="icon" className="size-7" aria-label="Delete conversation" title="Delete conversation">
          <Trash2 className="size-4" />
        </Button>
      </div>
      <ChatMessageList messages={conversation.messages} />
    </div>
  )
}

export function HistoryPanel() {
  const [now] = React.useState(() => new Date())
  const [conversations] = React.useState(() => sampleConversations(now))
  const [searches] = React.useState(() => sampleSearches(now))
  const [tab, setTab] = React.useState('ai-chats')
  const [query, setQuery] = React.useState('')
  const [selected, setSelected] = React.useState<Conversation | null>(null)

  if (selected) return <ConversationView conversation={selected} onBack={() => setSelected(null)} />

  const shownConversations = conversations.filter((c) => includes(c.title, query) || includes(c.snippet, query))
  const shownSearches = searches.filter((s) => includes(s.query, query))

  return (
    <div className="flex min-h-0 flex-1 flex-col" data-testid="history-panel">
      <Tabs value={tab} onValueChange={setTab} className="flex min-h-0 flex-1 flex-col gap-0">
        <div className="space-y-2 border-b p-3">
          <TabsList className="w-full">
            <TabsTrigger value="ai-chats">AI Chats</TabsTrigger>
            <TabsTrigger value="searches">Searches</TabsTrigger>
          </TabsList>
          <PanelSearch
            value={query}
            onChange={setQuery}
            placeholder={`Search ${tab === 'ai-chats' ? 'conversations' : 'queries'}...`}
          />
        </div>
        <TabsContent value="ai-chats" className="min-h-0 overflow-y-auto p-2">
          {shownConversations.length === 0 ? (
            <PanelEmpty searching={!!query} whenSearching="No matching conversations found" whenEmpty="No conversations yet" />
          ) : (
            <ul className="space-y-1">
              {shownConversations.map((c) => (
                <li key={c.id}>
                  <button
                    type="button"
                    onClick={() => setSelected(c)}
                    className="w-full rounded-md p-2 text-left hover:bg-accent focus-visible:ring-2 focus-visible:ring-ring focus-visible:outline-none"
                  >
                    <div className="flex items-center justify-between gap-2">
                      <span className="truncate text-sm font-medium">{c.title}</span>
                      <span className="shrink-0 text-[11px] text-muted-foreground">{formatRelativeTime(c.timestamp, now)}</span>
                    </div>
                    <p className="mt-0.5 line-clamp-2 text-xs text-muted-foreground">{c.snippet}</p>
                    <div className="mt-1 flex items-center gap-2 text-[11px] text-muted-foreground">
                      <Badge variant="outline" className="px-1 py-0 text-[10px]">
                        {c.model}
                      </Badge>
                      <span className="flex items-center gap-1">
                        <MessageSquare className="size-3" />
                        {c.messages.length} messages
                      </span>
                    </div>
                  </button>
                </li>
              ))}
            </ul>
          )}
        </TabsContent>
        <TabsContent value="searches" className="min-h-0 overflow-y-auto p-2">
          {shownSearches.length === 0 ? (
            <PanelEmpty searching={!!query} whenSearching="No matching searches found" whenEmpty="No search history yet" />
          ) : (
            <ul className="space-y-1">
              {shownSearches.map((s) => (
                <li key={s.id} className="rounded-md p-2 hover:bg-accent">
                  <div className="flex items-center justify-between gap-2">
                    <span className="flex min-w-0 items-center gap-1.5 text-sm font-medium">
                      <Search className="size-3.5 shrink-0 text-muted-foreground" />
                      <span className="truncate">{s.query}</span>
                    </span>
                    <span className="shrink-0 text-[11px] text-muted-foreground">{formatRelativeTime(s.timestamp, now)}</span>
                  </div>
                  <div className="mt-1 flex items-center gap-2 text-[11px] text-muted-foreground">
                    <Badge variant="outline" className="px-1 py-0 text-[10px]">
                      {s.projectName}
                    </Badge>
                    <span>{s.resultCount} results</span>
                    <Button variant="ghost" size="sm" className="ml-auto h-6 gap-1 px-1.5 text-[11px]">
                      <RotateCw className="size-3" />
                      Search again
                    </Button>
                  </div>
                </li>
              ))}
            </ul>
          )}
        </TabsContent>
      </Tabs>
    </div>
  )
}
