const KEY = 'recentSearches'
const LIMIT = 5

/** The stored recent searches; anything but a JSON array of texts counts as none. */
export function readRecentSearches(): string[] {
  try {
    const value: unknown = JSON.parse(localStorage.getItem(KEY) ?? '[]')
    return Array.isArray(value) && value.every((v) => typeof v === 'string') ? value.slice(0, LIMIT) : []
  } catch {
    return []
  }
}

/** `text` first, an equal older entry removed, five at most. */
export function withRecentSearch(list: string[], text: string): string[] {
  return [text, ...list.filter((entry) => entry !== text)].slice(0, LIMIT)
}

export function storeRecentSearches(list: string[]): void {
  localStorage.setItem(KEY, JSON.stringify(list))
}

export function clearRecentSearches(): void {
  localStorage.removeItem(KEY)
}
