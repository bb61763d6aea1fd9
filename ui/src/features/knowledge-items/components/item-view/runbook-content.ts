import { runbookContentSchema, type RunbookContent } from '../../schemas'

export type StepStatus = 'pending' | 'in-progress' | 'completed' | 'failed' | 'skipped'

export interface StepExecutionState {
  status: StepStatus
  startTime?: number
  endTime?: number
}

export type StepStates = Record<string, StepExecutionState>

export type ParsedRunbook = { ok: true; runbook: RunbookContent } | { ok: false; error: string }

/**
 * Reads a runbook's stored content (JSON text, or an object already parsed)
 * and checks its shape; anything else is answered as an error, never thrown.
 */
export function parseRunbookContent(content: unknown): ParsedRunbook {
  let value = content
  if (typeof content === 'string') {
    try {
      value = JSON.parse(content)
    } catch (error) {
      return { ok: false, error: `The content is not valid JSON (${error instanceof Error ? error.message : String(error)})` }
    }
  }
  if (value === null || value === undefined) return { ok: false, error: 'The runbook has no content' }
  const result = runbookContentSchema.safeParse(value)
  if (!result.success) {
    const issue = result.error.issues[0]
    const where = issue.path.length > 0 ? `${issue.path.join('.')}: ` : ''
    return { ok: false, error: `The content does not have the shape of a runbook (${where}${issue.message})` }
  }
  return { ok: true, runbook: result.data }
}

/** Whole-number percentage of steps completed or skipped; 0 for a runbook without steps. */
export function runbookProgress(steps: ReadonlyArray<{ id: string }>, states: StepStates): number {
  if (steps.length === 0) return 0
  const done = steps.filter((s) => {
    const status = states[s.id]?.status
    return status === 'completed' || status === 'skipped'
  }).length
  return Math.round((done / steps.length) * 100)
}

/** Every step pending, for a new execution. */
export function resetStepStates(steps: ReadonlyArray<{ id: string }>): StepStates {
  return Object.fromEntries(steps.map((s) => [s.id, { status: 'pending' as const }]))
}

/** A step's new state: start time set on "in-progress", end time on a final status and cleared otherwise. */
export function setStepStatus(states: StepStates, id: string, status: StepStatus, now: number): StepStates {
  const previous = states[id] ?? { status: 'pending' }
  const final = status === 'completed' || status === 'failed' || status === 'skipped'
  return {
    ...states,
    [id]: {
      status,
      startTime: status === 'in-progress' ? now : previous.startTime,
      endTime: final ? now : undefined,
    },
  }
}

export type StepLine = { kind: 'command'; text: string } | { kind: 'text'; text: string }

/** A step's body: lines starting with a back-quote are commands (quotes removed), others paragraphs. */
export function stepLines(content: string): StepLine[] {
  return content.split('\n').map((line) => {
    if (line.trim().startsWith('`')) {
      const command = line.replace(/```/g, '').replace(/`/g, '').trim()
      if (command) return { kind: 'command', text: command }
    }
    return { kind: 'text', text: line }
  })
}

/** Minutes, a colon and two-digit seconds. */
export function formatElapsed(ms: number): string {
  const seconds = Math.max(0, Math.floor(ms / 1000))
  return `${Math.floor(seconds / 60)}:${String(seconds % 60).padStart(2, '0')}`
}
