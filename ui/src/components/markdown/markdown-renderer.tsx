import * as React from 'react'

export interface MarkdownRendererProps {
  content: string
  className?: string
  /** Line numbers in fenced code. */
  displayLineNumbers?: boolean
  /** Fetch the common highlighting grammars as soon as the text shows. */
  preloadLanguages?: boolean
  /** Keep white space inside paragraphs. */
  preserveWhitespace?: boolean
}

const MarkdownRendererImpl = React.lazy(() => import('./markdown-renderer-impl'))

/**
 * GitHub-flavoured Markdown with raw HTML sanitised against an allow-list and
 * fenced code highlighted. The Markdown stack is fetched the first time a
 * text is shown. Links never move the window (outside ones open in the
 * default browser).
 */
export function MarkdownRenderer(props: MarkdownRendererProps) {
  return (
    <React.Suspense fallback={<div aria-busy="true" className="h-24 animate-pulse rounded-md bg-muted/40" />}>
      <MarkdownRendererImpl {...props} />
    </React.Suspense>
  )
}
