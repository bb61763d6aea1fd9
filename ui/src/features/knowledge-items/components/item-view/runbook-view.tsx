import * as React from 'react'
import { AlertCircle, CheckCircle2, Circle, Clock, Copy, Loader2, XCircle } from 'lucide-react'
import { toast } from 'sonner'
import { cn } from '@/lib/utils'
import { writeClipboardText } from '@/lib/platform'
import { Alert, AlertDescription, AlertTitle } from '@/components/ui/alert'
import { Badge } from '@/components/ui/badge'
import { Button } from '@/components/ui/button'
import { Card, CardContent, CardHeader, CardTitle } from '@/components/ui/card'
import { Progress } from '@/components/ui/progress'
import { Tabs, TabsContent, TabsList, TabsTrigger } from '@/components/ui/tabs'
import type { RunbookContent } from '../../schemas'
import type { KindViewProps } from './kind-views'
import { ItemViewHeader } from './item-view-header'
import {
  formatElapsed,
  parseRunbookContent,
  resetStepStates,
  runbookProgress,
  setStepStatus,
  stepLines,
  type StepStates,
  type StepStatus,
} from './runbook-content'

const difficultyTone: Record<string, string> = {
  beginner: 'bg-green-500/15 text-green-600 dark:text-green-400',
  intermediate: 'bg-yellow-500/15 text-yellow-700 dark:text-yellow-300',
  advanced: 'bg-red-500/15 text-red-600 dark:text-red-400',
}

const borderColour: Record<string, string> = {
  completed: '#10b981',
  failed: '#ef4444',
  'in-progress': '#3b82f6',
}

function StateIcon({ status }: { status: StepStatus }) {
  if (status === 'completed') return <CheckCircle2 className="size-5 text-green-500" aria-label="completed" />
  if (status === 'failed') return <XCircle className="size-5 text-red-500" aria-label="failed" />
  if (status === 'in-progress') return <Loader2 className="size-5 animate-spin text-blue-500" aria-label="in progress" />
  return <Circle className="size-5 text-gray-400" aria-label={status} />
}

function CommandBox({ command }: { command: string }) {
  const copy = () =>
    writeClipboardText(command).then(
      () => toast.success('Command copied to clipboard'),
      (error) => {
        console.error('Failed to copy:', error)
        toast.error(`Failed to copy: ${String(error)}`)
      },
    )
  return (
    <div className="my-2 flex items-center gap-2 rounded-md border bg-muted/50 px-3 py-2">
      <code className="flex-1 font-mono text-sm break-all">{command}</code>
      <Button variant="ghost" size="icon" className="size-7" aria-label="Copy command" onClick={copy}>
        <Copy />
      </Button>
    </div>
  )
}

function StepCard({
  step,
  index,
  executing,
  status,
  onStatus,
}: {
  step: RunbookContent['steps'][number]
  index: number
  executing: boolean
  status: StepStatus
  onStatus: (status: StepStatus) => void
}) {
  return (
    <Card
      data-slot="runbook-step"
      data-status={executing ? status : undefined}
      className={cn('gap-3 py-4', executing && 'border-l-4')}
      style={executing ? { borderLeftColor: borderColour[status] ?? '#e5e7eb' } : undefined}
    >
      <CardHeader className="flex flex-row flex-wrap items-center gap-3 px-4">
        {executing ? (
          <StateIcon status={status} />
        ) : (
          <span className="flex size-7 items-center justify-center rounded-full bg-primary/10 text-sm font-medium text-primary">{index + 1}</span>
        )}
        <CardTitle className="text-base">{step.title}</CardTitle>
        {step.isOptional && <Badge variant="outline">Optional</Badge>}
        {step.estimatedDuration && (
          <Badge variant="secondary">
            <Clock /> {step.estimatedDuration}
          </Badge>
        )}
        {executing && (
          <div className="ml-auto flex gap-2">
            <Button size="sm" variant="outline" disabled={status === 'completed'} onClick={() => onStatus('in-progress')}>
              Start
            </Button>
            <Button size="sm" disabled={status !== 'in-progress'} onClick={() => onStatus('completed')}>
              Complete
            </Button>
            {step.isOptional && (
              <Button size="sm" variant="ghost" onClick={() => onStatus('skipped')}>
                Skip
              </Button>
            )}
          </div>
        )}
      </CardHeader>
      <CardContent className="px-4 text-sm">
        {stepLines(step.content).map((line, i) =>
          line.kind === 'command' ? (
            <CommandBox key={i} command={line.text} />
          ) : (
            <p key={i} className="leading-relaxed">
              {line.text}
            </p>
          ),
        )}
      </CardContent>
    </Card>
  )
}

function RunbookBody({ runbook }: { runbook: RunbookContent }) {
  const [executing, setExecuting] = React.useState(false)
  const [startedAt, setStartedAt] = React.useState(0)
  const [states, setStates] = React.useState<StepStates>({})
  const progress = runbookProgress(runbook.steps, states)

  const start = () => {
    setStartedAt(Date.now())
    setStates(resetStepStates(runbook.steps))
    setExecuting(true)
    toast.success('Execution mode started')
  }

  return (
    <div className="max-w-4xl space-y-4">
      {executing ? (
        <Card data-slot="runbook-execution" className="gap-3 p-4">
          <div className="flex flex-wrap items-center gap-3">
            <Badge variant="secondary">
              <Clock /> {formatElapsed(Date.now() - startedAt)}
            </Badge>
            <span className="text-sm font-medium">Execution in progress</span>
            <Button variant="outline" size="sm" className="ml-auto" onClick={() => setExecuting(false)}>
              Exit Execution
            </Button>
          </div>
          <Progress value={progress} />
          <div className="text-sm text-muted-foreground">{`${progress}% complete`}</div>
        </Card>
      ) : (
        <Card data-slot="runbook-summary" className="flex-row flex-wrap items-center gap-3 p-4">
          {runbook.difficulty && (
            <Badge className={difficultyTone[runbook.difficulty] ?? 'bg-gray-500/15 text-gray-600'}>{runbook.difficulty}</Badge>
          )}
          {runbook.estimatedDuration && (
            <Badge variant="secondary">
              <Clock /> {runbook.estimatedDuration}
            </Badge>
          )}
          <Button className="ml-auto" onClick={start}>
            Start Execution
          </Button>
        </Card>
      )}
      <Tabs defaultValue="overview">
        <TabsList>
          <TabsTrigger value="overview">Overview</TabsTrigger>
          <TabsTrigger value="prerequisites">Prerequisites</TabsTrigger>
          <TabsTrigger value="steps">Steps</TabsTrigger>
          <TabsTrigger value="variables">Variables</TabsTrigger>
        </TabsList>
        <TabsContent value="overview">
          <TabCard title="Overview" className="space-y-2">
            {runbook.content.split('\n').map((line, i) => (
              <p key={i}>{line}</p>
            ))}
          </TabCard>
        </TabsContent>
        <TabsContent value="prerequisites">
          <TabCard title="Prerequisites">
            {runbook.prerequisites.length > 0 ? (
              <ul className="ml-5 list-disc space-y-1">
                {runbook.prerequisites.map((p, i) => (
                  <li key={i}>{p}</li>
                ))}
              </ul>
            ) : (
              <p className="text-muted-foreground">No prerequisites defined for this runbook</p>
            )}
          </TabCard>
        </TabsContent>
        <TabsContent value="steps" className="space-y-3">
          {runbook.steps.map((step, index) => (
            <StepCard
              key={step.id}
              step={step}
              index={index}
              executing={executing}
              status={states[step.id]?.status ?? 'pending'}
              onStatus={(status) => setStates((s) => setStepStatus(s, step.id, status, Date.now()))}
            />
          ))}
        </TabsContent>
        <TabsContent value="variables">
          <TabCard title="Variables" className="space-y-3">
            {runbook.variables.length > 0 ? (
              runbook.variables.map((v, i) => (
                <div key={i} className="space-y-1 rounded-md border p-3">
                  <div className="flex items-center gap-2">
                    <code className="font-mono font-medium">{v.name}</code>
                    {v.required && <Badge variant="destructive">Required</Badge>}
                  </div>
                  {v.description && <p className="text-muted-foreground">{v.description}</p>}
                  {v.defaultValue && (
                    <p>
                      Default: <code className="font-mono">{v.defaultValue}</code>
                    </p>
                  )}
                </div>
              ))
            ) : (
              <p className="text-muted-foreground">No variables defined for this runbook</p>
            )}
          </TabCard>
        </TabsContent>
      </Tabs>
    </div>
  )
}

/** A titled card that fills one of the runbook's tabs. */
function TabCard({ title, className, children }: { title: string; className?: string; children: React.ReactNode }) {
  return (
    <Card>
      <CardHeader>
        <CardTitle>{title}</CardTitle>
      </CardHeader>
      <CardContent className={cn('text-sm', className)}>{children}</CardContent>
    </Card>
  )
}

/** A runbook: summary, execution mode with per-step states, and its four tabs. */
export function RunbookView({ item }: KindViewProps) {
  const parsed = React.useMemo(() => parseRunbookContent(item.knowledgeItem.content), [item.knowledgeItem.content])
  React.useEffect(() => {
    if (!parsed.ok) console.error('Error parsing runbook content:', parsed.error)
  }, [parsed])
  return (
    <div className="space-y-4">
      <ItemViewHeader item={item} />
      {parsed.ok ? (
        <RunbookBody runbook={parsed.runbook} />
      ) : (
        <Alert variant="destructive" className="max-w-4xl">
          <AlertCircle />
          <AlertTitle>Error parsing runbook content</AlertTitle>
          <AlertDescription>{parsed.error}</AlertDescription>
        </Alert>
      )}
    </div>
  )
}
