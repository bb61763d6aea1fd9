import * as React from 'react'
import {
  BookOpen,
  ChevronDown,
  Code2,
  ExternalLink,
  FileCode,
  FileText,
  Filter,
  FolderPlus,
  GitBranch,
  Link2,
  ListChecks,
  MessageSquare,
  Network,
  Settings,
  StickyNote,
  Trash2,
  type LucideIcon,
} from 'lucide-react'
import { Badge } from '@/components/ui/badge'
import { Button } from '@/components/ui/button'
import { Collapsible, CollapsibleContent, CollapsibleTrigger } from '@/components/ui/collapsible'
import {
  DropdownMenu,
  DropdownMenuCheckboxItem,
  DropdownMenuContent,
  DropdownMenuLabel,
  DropdownMenuSeparator,
  DropdownMenuTrigger,
} from '@/components/ui/dropdown-menu'
import { cn } from '@/lib/utils'
import { activityKinds, sampleActivities, type Activity, type ActivityKind, type ActivityType } from '../sample-data'
import { formatClockTime, groupByActivityDay } from '../time'
import { PanelEmpty, PanelSearch } from './panel-parts'

type Tone = 'green' | 'blue' | 'red' | 'purple' | 'grey'

const toneClasses: Record<Tone, string> = {
  green: 'bg-green-500/15 text-green-600 dark:text-green-400',
  blue: 'bg-blue-500/15 text-blue-600 dark:text-blue-400',
  red: 'bg-red-500/15 text-red-600 dark:text-red-400',
  purple: 'bg-purple-500/15 text-purple-600 dark:text-purple-400',
  grey: 'bg-muted text-muted-foreground',
}

const creations = new Set<ActivityType>([
  'file_create', 'project_create', 'code_snippet_create', 'note_create', 'link_create', 'system_design_create', 'runbook_create',
])
const edits = new Set<ActivityType>([
  'file_edit', 'settings_change', 'code_snippet_edit', 'documentation_update', 'note_edit', 'openapi_update',
  'system_design_edit', 'runbook_edit',
])

export function activityTone(type: ActivityType | string): Tone {
  if (creations.has(type as ActivityType)) return 'green'
  if (edits.has(type as ActivityType)) return 'blue'
  if (type === 'file_delete') return 'red'
  if (type === 'ai_conversation') return 'purple'
  return 'grey'
}

const typeIcons: Partial<Record<ActivityType, LucideIcon>> = {
  file_create: FileText,
  file_edit: FileText,
  file_delete: Trash2,
  project_create: FolderPlus,
  settings_change: Settings,
  code_snippet_create: Code2,
  code_snippet_edit: Code2,
  documentation_update: BookOpen,
  note_create: StickyNote,
  note_edit: StickyNote,
  link_create: Link2,
  openapi_update: FileCode,
  system_design_create: Network,
  system_design_edit: Network,
  runbook_create: ListChecks,
  runbook_edit: ListChecks,
  ai_conversation: MessageSquare,
  github_repo_link: GitBranch,
}

const kindLabel = (kind: ActivityKind) => activityKinds.find((k) => k.kind === kind)?.label ?? kind

function ActionLink({ href, children }: { href: string; children: React.ReactNode }) {
  return (
    <Button variant="outline" size="sm" className="h-6 gap-1 px-2 text-[11px]" asChild>
      <a href={href} target="_blank" rel="noopener noreferrer">
        <ExternalLink className="size-3" />
        {children}
      </a>
    </Button>
  )
}

function ActionButton({ children }: { children: React.ReactNode }) {
  return (
    <Button variant="outline" size="sm" className="h-6 px-2 text-[11px]">
      {children}
    </Button>
  )
}

function ActivityActions({ activity }: { activity: Activity }) {
  const { details } = activity
  if (activity.type === 'file_delete') return <ActionButton>Restore</ActionButton>
  if (activity.type === 'ai_conversation') return <ActionButton>Continue chat</ActionButton>
  switch (activity.kind) {
    case 'code_snippet':
      return (
        <>
          <ActionButton>View</ActionButton>
          <ActionButton>Copy</ActionButton>
        </>
      )
    case 'github_repo':
      return details.url ? <ActionLink href={details.url}>Open repo</ActionLink> : null
    case 'documentation':
      return <ActionButton>View docs</ActionButton>
    case 'note':
      return (
        <>
          <ActionButton>View</ActionButton>
          <ActionButton>Edit</ActionButton>
        </>
      )
    case 'link':
      return details.url ? <ActionLink href={details.url}>Visit link</ActionLink> : null
    case 'openapi':
      return (
        <>
          <ActionButton>View spec</ActionButton>
          <ActionButton>Download</ActionButton>
        </>
      )
    case 'system_design':
      return (
        <>
          <ActionButton>View design</ActionButton>
          {details.collaborators && details.collaborators.length > 0 && <ActionButton>Share</ActionButton>}
        </>
      )
    case 'runbook':
      return <ActionButton>View runbook</ActionButton>
    default:
      return null
  }
}

function ActivityEntry({ activity }: { activity: Activity }) {
  const [showDetails, setShowDetails] = React.useState(false)
  const { details } = activity
  const Icon = typeIcons[activity.type] ?? FileText
  const hasChange = details.before !== undefined || details.after !== undefined
  return (
    <li className="rounded-md border p-2.5" data-testid="activity-entry">
      <div className="flex gap-2.5">
        <span className={cn('flex size-7 shrink-0 items-center justify-center rounded-full', toneClasses[activityTone(activity.type)])}>
          <Icon className="size-3.5" />
        </span>
        <div className="min-w-0 flex-1">
          <div className="flex items-start justify-between gap-2">
            <span className="text-sm font-medium">{details.title}</span>
            <time className="shrink-0 text-[11px] text-muted-foreground">{formatClockTime(activity.timestamp)}</time>
          </div>
          <p className="text-xs text-muted-foreground">{details.description}</p>
          <div className="mt-1.5 flex flex-wrap gap-1">
            {activity.kind && <Badge variant="secondary" className="px-1 py-0 text-[10px]">{kindLabel(activity.kind)}</Badge>}
            {activity.projectName && <Badge variant="outline" className="px-1 py-0 text-[10px]">{activity.projectName}</Badge>}
            {details.path && <Badge variant="outline" className="px-1 py-0 font-mono text-[10px]">{details.path}</Badge>}
            {details.language && <Badge variant="outline" className="px-1 py-0 text-[10px]">{details.language}</Badge>}
            {details.version && <Badge variant="outline" className="px-1 py-0 text-[10px]">v{details.version}</Badge>}
            {details.tags?.map((tag) => (
              <Badge key={tag} variant="outline" className="px-1 py-0 text-[10px]">#{tag}</Badge>
            ))}
          </div>
          {hasChange && (
            <div className="mt-1.5">
              <button type="button" className="text-[11px] text-primary hover:underline" onClick={() => setShowDetails((v) => !v)}>
                {showDetails ? 'Hide details' : 'Show details'}
              </button>
              {showDetails && (
                <div className="mt-1 overflow-x-auto rounded bg-muted p-1.5 font-mono text-[11px]">
                  {details.before !== undefined && (
                    <div className="text-red-600 dark:text-red-400">- {details.before}</div>
                  )}
                  {details.after !== undefined && (
                    <div className="text-green-600 dark:text-green-400">+ {details.after}</div>
                  )}
                </div>
              )}
            </div>
          )}
          <div className="mt-2 flex flex-wrap gap-1">
            <ActivityActions activity={activity} />
          </div>
        </div>
      </div>
    </li>
  )
}

const includes = (text: string | undefined, query: string) => !!text && text.toLowerCase().includes(query)

export function ActivityPanel() {
  const [now] = React.useState(() => new Date())
  const [activities] = React.useState(() => sampleActivities(now))
  const [query, setQuery] = React.useState('')
  const [checked, setChecked] = React.useState<ReadonlySet<ActivityKind>>(() => new Set(activityKinds.map((k) => k.kind)))
  const [folded, setFolded] = React.useState<ReadonlySet<string>>(() => new Set())

  const q = query.toLowerCase()
  const shown = activities.filter((a) => {
    const matches =
      q === '' ||
      includes(a.details.title, q) ||
      includes(a.details.description, q) ||
      includes(a.projectName, q) ||
      (a.details.tags ?? []).some((tag) => includes(tag, q))
    return matches && (!a.kind || checked.has(a.kind))
  })
  const groups = groupByActivityDay(shown, (a) => a.timestamp, now)
  const filtering = query !== '' || checked.size < activityKinds.length

  const toggleKind = (kind: ActivityKind, on: boolean) =>
    setChecked((set) => {
      const next = new Set(set)
      if (on) next.add(kind)
      else next.delete(kind)
      return next
    })
  const toggleGroup = (group: string) =>
    setFolded((set) => {
      const next = new Set(set)
      if (next.has(group)) next.delete(group)
      else next.add(group)
      return next
    })

  return (
    <div className="flex min-h-0 flex-1 flex-col" data-testid="activity-panel">
      <div className="flex items-center gap-2 border-b p-3">
        <PanelSearch value={query} onChange={setQuery} placeholder="Search activities..." className="flex-1" />
        <DropdownMenu>
          <DropdownMenuTrigger asChild>
            <Button variant="outline" size="icon" className="size-8" aria-label="Filter activities" title="Filter activities">
              <Filter className="size-4" />
            </Button>
          </DropdownMenuTrigger>
          <DropdownMenuContent align="end" className="w-52">
            <DropdownMenuLabel>Filter by type</DropdownMenuLabel>
            <DropdownMenuSeparator />
            {activityKinds.map(({ kind, filterLabel }) => (
              <DropdownMenuCheckboxItem
                key={kind}
                checked={checked.has(kind)}
                onCheckedChange={(on) => toggleKind(kind, on === true)}
                onSelect={(e) => e.preventDefault()}
              >
                {filterLabel}
              </DropdownMenuCheckboxItem>
            ))}
          </DropdownMenuContent>
        </DropdownMenu>
      </div>
      <div className="min-h-0 flex-1 overflow-y-auto p-3">
        {groups.length === 0 ? (
          <PanelEmpty searching={filtering} whenSearching="No matching activities found" whenEmpty="No activities yet" />
        ) : (
          <div className="space-y-3">
            {groups.map(({ group, items }) => (
              <Collapsible key={group} open={!folded.has(group)} onOpenChange={() => toggleGroup(group)}>
                <CollapsibleTrigger className="flex w-full items-center justify-between py-1 text-xs font-semibold text-muted-foreground uppercase">
                  {group}
                  <ChevronDown className={cn('size-3.5 transition-transform', folded.has(group) && '-rotate-90')} />
                </CollapsibleTrigger>
                <CollapsibleContent>
                  <ul className="mt-1 space-y-2">
                    {items.map((activity) => (
                      <ActivityEntry key={activity.id} activity={activity} />
                    ))}
                  </ul>
                </CollapsibleContent>
              </Collapsible>
            ))}
          </div>
        )}
      </div>
    </div>
  )
}
