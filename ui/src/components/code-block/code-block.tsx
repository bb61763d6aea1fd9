import * as React from 'react'
import { Highlight, type PrismTheme } from 'prism-react-renderer'
import { AlertTriangle } from 'lucide-react'
import { cn } from '@/lib/utils'
import { useTheme } from '@/components/theme-provider'
import { Alert, AlertDescription, AlertTitle } from '@/components/ui/alert'
import {
  isPrismLanguageReady,
  isPrismLanguageSupported,
  loadPrismLanguage,
  normalizePrismLanguage,
} from './prism-languages'
import { codeBlockDarkTheme, codeBlockLightTheme } from './code-block-themes'

export interface CodeBlockProps {
  codeBlock: string
  /** A language name or alias ("ts", "sh", "c#"); "text" or none shows plain text. */
  language?: string
  /** The palette; by default the one of the window's theme. */
  theme?: PrismTheme
  displayLineNumbers?: boolean
  /** A text-size class. */
  fontSize?: string
  maxLines?: number
  className?: string
  wrapText?: boolean
}

const plainNames = new Set(['text', 'plain', 'plaintext'])

type State = { kind: 'ready'; language: string } | { kind: 'loading' } | { kind: 'unavailable'; reason: string }

function initialState(asked: string): State {
  if (plainNames.has(asked)) return { kind: 'ready', language: 'text' }
  const name = normalizePrismLanguage(asked)
  if (!isPrismLanguageSupported(name)) return { kind: 'unavailable', reason: `Language '${asked}' is not supported` }
  if (isPrismLanguageReady(name)) return { kind: 'ready', language: name }
  return { kind: 'loading' }
}

function useHighlightLanguage(language: string | undefined): State {
  const asked = (language || 'text').toLowerCase()
  const [state, setState] = React.useState<{ asked: string; state: State }>(() => ({ asked, state: initialState(asked) }))
  React.useEffect(() => {
    const first = initialState(asked)
    setState({ asked, state: first })
    if (first.kind !== 'loading') return
    let current = true
    const name = normalizePrismLanguage(asked)
    loadPrismLanguage(name).then(
      () => current && setState({ asked, state: { kind: 'ready', language: name } }),
      (error) => {
        console.warn(`Error loading language '${name}':`, error)
        if (current) setState({ asked, state: { kind: 'unavailable', reason: `Failed to load syntax highlighting for '${asked}'` } })
      },
    )
    return () => {
      current = false
    }
  }, [asked])
  return state.asked === asked ? state.state : initialState(asked)
}

const barWidths = ['w-5/6', 'w-2/3', 'w-3/4', 'w-1/2', 'w-4/5', 'w-3/5', 'w-2/5']

function CodeBlockPlaceholder() {
  return (
    <div data-slot="code-block-placeholder" aria-busy="true" className="space-y-2 p-2">
      <div className="flex items-center gap-2">
        <div className="size-3 animate-pulse rounded-full bg-muted" />
        <div className="h-3 w-16 animate-pulse rounded bg-muted" />
      </div>
      {barWidths.map((w, i) => (
        <div key={i} className={cn('h-3 animate-pulse rounded bg-muted', w)} />
      ))}
    </div>
  )
}

/**
 * Read-only highlighted code (Prism). Grammars outside the built-in set are
 * fetched the first time a block needs them; a language that cannot be
 * highlighted shows a notice above the plain text, never an error.
 */
export function CodeBlock({
  codeBlock,
  language,
  theme,
  displayLineNumbers = false,
  fontSize = 'text-sm',
  maxLines,
  className,
  wrapText = false,
}: CodeBlockProps) {
  const { resolvedTheme } = useTheme()
  const palette = theme ?? (resolvedTheme === 'light' ? codeBlockLightTheme : codeBlockDarkTheme)
  const state = useHighlightLanguage(language)

  if (state.kind === 'loading') return <CodeBlockPlaceholder />
  if (state.kind === 'unavailable') {
    return (
      <div data-slot="code-block" className={cn('space-y-2', className)}>
        <Alert variant="destructive">
          <AlertTriangle />
          <AlertTitle>Syntax Highlighting Unavailable</AlertTitle>
          <AlertDescription>{state.reason}. Displaying as plain text.</AlertDescription>
        </Alert>
        <pre className={cn('font-mono whitespace-pre-wrap break-words', fontSize)}>{codeBlock}</pre>
      </div>
    )
  }

  return (
    <Highlight theme={palette} code={trimCode(codeBlock)} language={state.language}>
      {({ className: prismClass, style, tokens, getLineProps, getTokenProps }) => {
        const shown = maxLines !== undefined ? tokens.slice(0, Math.max(0, maxLines)) : tokens
        const hidden = tokens.length - shown.length
        return (
          <pre
            data-slot="code-block"
            data-language={state.language}
            className={cn(prismClass, 'font-mono', fontSize, wrapText ? 'whitespace-pre-wrap break-words' : 'overflow-x-auto', className)}
            style={{ ...style, backgroundColor: 'transparent' }}
          >
            {shown.map((line, i) => (
              <div key={i} {...getLineProps({ line })} className={cn(getLineProps({ line }).className, 'flex')}>
                {displayLineNumbers && (
                  <span className="mr-4 inline-block min-w-[3ch] shrink-0 text-right opacity-50 select-none" aria-hidden="true">
                    {i + 1}
                  </span>
                )}
                <span className={cn('min-w-0', wrapText ? 'whitespace-pre-wrap break-words' : 'whitespace-pre')}>
                  {line.map((token, key) => (
                    <span key={key} {...getTokenProps({ token })} />
                  ))}
                </span>
              </div>
            ))}
            {hidden > 0 && <div className="text-xs italic opacity-70">{`... ${hidden} more lines`}</div>}
          </pre>
        )
      }}
    </Highlight>
  )
}

// Blank lines around the code go, but the first line keeps its indentation:
// trimming it would shift the first line against the rest.
export function trimCode(code: string): string {
  return code.replace(/^(?:[ \t]*\r?\n)+/, '').trimEnd()
}
