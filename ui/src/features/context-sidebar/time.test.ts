import { describe, expect, it } from 'vitest'
import { activityGroupOf, formatRelativeTime, groupByActivityDay } from './time'

const now = new Date(2026, 11, 16, 15, 0, 0) // Wednesday 16 December, 15:00 local time
const minutesAgo = (m: number) => new Date(now.getTime() - m * 60_000)

describe('relative times', () => {
  it.each([
    [0, '0m ago'],
    [59.9, '59m ago'],
    [60, '1h ago'],
    [23 * 60 + 59, '23h ago'],
    [24 * 60, '1d ago'],
    [6 * 24 * 60 + 1439, '6d ago'],
  ])('%s minutes ago reads %s', (minutes, text) => {
    expect(formatRelativeTime(minutesAgo(minutes), now)).toBe(text)
  })

  it('shows the date from a week on', () => {
    const then = minutesAgo(7 * 24 * 60)
    expect(formatRelativeTime(then, now)).toBe(then.toLocaleDateString())
  })
})

describe('activity groups', () => {
  it.each([
    [new Date(2026, 11, 16, 0, 0, 0), 'Today'],
    [new Date(2026, 11, 15, 23, 59, 59), 'Yesterday'],
    [new Date(2026, 11, 15, 0, 0, 0), 'Yesterday'],
    [new Date(2026, 11, 14, 23, 0, 0), 'This Week'],
    [new Date(2026, 11, 13, 0, 0, 0), 'This Week'], // the most recent Sunday
    [new Date(2026, 11, 12, 23, 59, 59), 'Older'],
  ])('%s is %s', (when, group) => {
    expect(activityGroupOf(when, now)).toBe(group)
  })

  it('on a Sunday, the day before is yesterday, not this week', () => {
    const sunday = new Date(2026, 11, 13, 9, 0, 0)
    expect(activityGroupOf(new Date(2026, 11, 12, 9, 0, 0), sunday)).toBe('Yesterday')
    expect(activityGroupOf(new Date(2026, 11, 11, 9, 0, 0), sunday)).toBe('Older')
  })

  it('groups in order and leaves empty groups out', () => {
    const items = [minutesAgo(30), minutesAgo(12 * 24 * 60), minutesAgo(60)]
    expect(groupByActivityDay(items, (d) => d, now).map((g) => [g.group, g.items.length])).toEqual([
      ['Today', 2],
      ['Older', 1],
    ])
  })
})
