import { describe, expect, it } from 'vitest'
import { formatElapsed, parseRunbookContent, resetStepStates, runbookProgress, setStepStatus, stepLines } from './runbook-content'
import { shortDescription } from '@/components/knowledge/item-description'

const step = (id: string, isOptional = false) => ({ id, title: `Step ${id}`, content: 'do it', order: 0, isOptional })
const runbook = { content: 'Overview', steps: [step('1'), step('2', true), step('3'), step('4')] }

describe('runbook content', () => {
  it('reads JSON text and parsed objects, filling the defaults', () => {
    for (const content of [JSON.stringify(runbook), runbook]) {
      const parsed = parseRunbookContent(content)
      expect(parsed.ok).toBe(true)
      if (parsed.ok) {
        expect(parsed.runbook.steps).toHaveLength(4)
        expect(parsed.runbook.prerequisites).toEqual([])
        expect(parsed.runbook.steps[0].dependencies).toEqual([])
      }
    }
  })

  it.each([
    ['text that is not JSON', '{"content": "x", "steps": ['],
    ['null', null],
    ['JSON null', 'null'],
    ['a list', '[1, 2]'],
    ['steps of another shape', JSON.stringify({ content: 'x', steps: 'none' })],
    ['a step without a title', JSON.stringify({ content: 'x', steps: [{ id: 'a', content: 'c', order: 0 }] })],
  ])('answers an error for %s', (_, content) => {
    const parsed = parseRunbookContent(content)
    expect(parsed.ok).toBe(false)
  })

  it('counts completed and skipped steps; no steps is 0 %', () => {
    expect(runbookProgress([], {})).toBe(0)
    let states = resetStepStates(runbook.steps)
    expect(runbookProgress(runbook.steps, states)).toBe(0)
    states = setStepStatus(states, '2', 'skipped', 1000)
    states = setStepStatus(states, '1', 'in-progress', 2000)
    states = setStepStatus(states, '1', 'completed', 5000)
    expect(runbookProgress(runbook.steps, states)).toBe(50)
    expect(states['1']).toEqual({ status: 'completed', startTime: 2000, endTime: 5000 })
    states = setStepStatus(states, '3', 'in-progress', 6000)
    expect(runbookProgress(runbook.steps.slice(0, 3), states)).toBe(67)
    states = setStepStatus(states, '1', 'in-progress', 7000)
    expect(states['1']).toEqual({ status: 'in-progress', startTime: 7000, endTime: undefined })
  })

  it('splits a step into commands and paragraphs', () => {
    expect(stepLines('Run this:\n`npm ci`\n```\n  ```bash ls -la```\nDone')).toEqual([
      { kind: 'text', text: 'Run this:' },
      { kind: 'command', text: 'npm ci' },
      { kind: 'text', text: '```' },
      { kind: 'command', text: 'bash ls -la' },
      { kind: 'text', text: 'Done' },
    ])
  })

  it('writes elapsed time as minutes and two-digit seconds', () => {
    expect(formatElapsed(0)).toBe('0:00')
    expect(formatElapsed(65_400)).toBe('1:05')
    expect(formatElapsed(3_600_000)).toBe('60:00')
  })
})

describe('description cut', () => {
  it('keeps 120 characters whole and cuts 121', () => {
    expect(shortDescription('a'.repeat(120))).toEqual({ text: 'a'.repeat(120), cut: false })
    expect(shortDescription('a'.repeat(121))).toEqual({ text: `${'a'.repeat(120)}...`, cut: true })
  })
})
