import { Bot, History, Activity as ActivityIcon, type LucideIcon } from 'lucide-react'
import { Button } from '@/components/ui/button'
import { cn } from '@/lib/utils'
import { useKnowledgeUiStore, type ContextTab } from '@/stores/knowledge-ui-store'
import { ActivityPanel } from './activity-panel'
import { AssistantPanel } from './assistant-panel'
import { HistoryPanel } from './history-panel'

const tabs: ReadonlyArray<{ id: ContextTab; label: string; icon: LucideIcon; footer: string; Panel: () => React.JSX.Element }> = [
  { id: 'ai-assistant', label: 'Assistant', icon: Bot, footer: 'New Chat', Panel: AssistantPanel },
  { id: 'history', label: 'History', icon: History, footer: 'Clear History', Panel: HistoryPanel },
  { id: 'activity', label: 'Activity', icon: ActivityIcon, footer: 'Clear Activity', Panel: ActivityPanel },
]

/** The right sidebar: a panel per tab. Only the active panel is mounted, so each starts anew when shown. */
export function ContextSidebar() {
  const active = useKnowledgeUiStore((s) => s.activeContextTab)
  const setActive = useKnowledgeUiStore((s) => s.setActiveContextTab)
  const current = tabs.find((t) => t.id === active) ?? tabs[0]
  const { Panel } = current

  return (
    <div className="flex h-full min-h-0 flex-col" data-testid="context-sidebar-content">
      <div role="tablist" aria-label="Context" className="flex gap-1 border-b p-2">
        {tabs.map(({ id, label, icon: Icon }) => (
          <button
            key={id}
            type="button"
            role="tab"
            aria-selected={id === current.id}
            data-state={id === current.id ? 'active' : 'inactive'}
            onClick={() => setActive(id)}
            className={cn(
              'flex flex-1 items-center justify-center gap-1.5 rounded-md px-2 py-1.5 text-xs font-medium text-muted-foreground transition-colors hover:bg-accent hover:text-accent-foreground',
              id === current.id && 'bg-accent text-accent-foreground',
            )}
          >
            <Icon className="size-3.5" />
            {label}
          </button>
        ))}
      </div>
      <div role="tabpanel" aria-label={current.label} className="flex min-h-0 flex-1 flex-col">
        <Panel key={current.id} />
      </div>
      <div className="border-t p-2">
        <Button variant="outline" size="sm" className="w-full">
          {current.footer}
        </Button>
      </div>
    </div>
  )
}
