// Time texts of the context panels.

const MINUTE = 60_000
const HOUR = 60 * MINUTE
const DAY = 24 * HOUR

/** "12m ago", "3h ago", "2d ago", or the date in the platform's locale from a week on. */
export function formatRelativeTime(then: Date, now: Date = new Date()): string {
  const elapsed = now.getTime() - then.getTime()
  if (elapsed < HOUR) return `${Math.floor(Math.max(elapsed, 0) / MINUTE)}m ago`
  if (elapsed < DAY) return `${Math.floor(elapsed / HOUR)}h ago`
  if (elapsed < 7 * DAY) return `${Math.floor(elapsed / DAY)}d ago`
  return then.toLocaleDateString()
}

/** Hour and minute in the platform's locale. */
export function formatClockTime(when: Date): string {
  return when.toLocaleTimeString([], { hour: '2-digit', minute: '2-digit' })
}

export type ActivityGroup = 'Today' | 'Yesterday' | 'This Week' | 'Older'
export const activityGroupOrder: readonly ActivityGroup[] = ['Today', 'Yesterday', 'This Week', 'Older']

const startOfDay = (date: Date) => new Date(date.getFullYear(), date.getMonth(), date.getDate())

/** Calendar groups: today, yesterday, since the most recent Sunday, older. */
export function activityGroupOf(when: Date, now: Date = new Date()): ActivityGroup {
  const today = startOfDay(now)
  const yesterday = new Date(today.getFullYear(), today.getMonth(), today.getDate() - 1)
  const sunday = new Date(today.getFullYear(), today.getMonth(), today.getDate() - today.getDay())
  if (when >= today) return 'Today'
  if (when >= yesterday) return 'Yesterday'
  if (when >= sunday) return 'This Week'
  return 'Older'
}

/** Items by group, in group order, empty groups left out. */
export function groupByActivityDay<T>(items: readonly T[], timeOf: (item: T) => Date, now: Date = new Date()) {
  const groups = new Map<ActivityGroup, T[]>()
  for (const item of items) {
    const group = activityGroupOf(timeOf(item), now)
    groups.set(group, [...(groups.get(group) ?? []), item])
  }
  return activityGroupOrder.filter((g) => groups.has(g)).map((group) => ({ group, items: groups.get(group)! }))
}
