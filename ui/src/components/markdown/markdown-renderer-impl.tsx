import * as React from 'react'
import Markdown, { type Components } from 'react-markdown'
import remarkGfm from 'remark-gfm'
import remarkBreaks from 'remark-breaks'
import rehypeRaw from 'rehype-raw'
import rehypeSanitize from 'rehype-sanitize'
import { toast } from 'sonner'
import { cn } from '@/lib/utils'
import { openUrl } from '@/lib/platform'
import { CodeBlock } from '@/components/code-block/code-block'
import { preloadPrismLanguages } from '@/components/code-block/prism-languages'
import { idPrefix, markdownSanitizeSchema } from './sanitize-schema'
import type { MarkdownRendererProps } from './markdown-renderer'

type HastNode = { type: string; tagName?: string; value?: string; properties?: Record<string, unknown>; children?: HastNode[] }

function textOf(node: HastNode): string {
  if (node.type === 'text') return node.value ?? ''
  return (node.children ?? []).map(textOf).join('')
}

// "language-" and a name; "c++" and "c#" are names too.
const languageClass = /^language-([\w#+-]+)$/

function languageOf(node: HastNode): string | undefined {
  const classes = node.properties?.className
  const list = Array.isArray(classes) ? classes : typeof classes === 'string' ? classes.split(' ') : []
  for (const name of list) {
    const match = languageClass.exec(String(name))
    if (match) return match[1]
  }
  return undefined
}

const outside = /^(https?:|mailto:)/i

/**
 * A line break becomes a `<br>` followed by the source's newline; inside a
 * paragraph that keeps its white space the newline would break the line a
 * second time, so it is dropped.
 */
function dropNewlineAfterBreak() {
  const visit = (node: HastNode) => {
    const children = node.children
    if (!children) return
    for (let i = 1; i < children.length; i++) {
      const before = children[i - 1]
      const text = children[i]
      if (before.type === 'element' && before.tagName === 'br' && text.type === 'text' && text.value?.startsWith('\n'))
        text.value = text.value.replace(/^\r?\n/, '')
    }
    node.children = children.filter((child) => child.type !== 'text' || child.value !== '')
    node.children.forEach(visit)
  }
  return (tree: HastNode) => visit(tree)
}

/**
 * A click on a link never moves the window: outside addresses open in the
 * default browser, "#" links (footnotes) scroll to their target inside the
 * rendered text, anything else is ignored.
 */
function followLink(event: React.MouseEvent<HTMLAnchorElement>, href: string | undefined) {
  event.preventDefault()
  if (!href) return
  if (href.startsWith('#')) {
    const id = decodeURIComponent(href.slice(1))
    const root = event.currentTarget.closest('[data-slot=markdown]') ?? document
    const target =
      root.querySelector(`[id="${CSS.escape(idPrefix + id)}"]`) ?? root.querySelector(`[id="${CSS.escape(id)}"]`)
    target?.scrollIntoView({ behavior: 'smooth', block: 'center' })
    return
  }
  if (!outside.test(href)) return
  openUrl(href).catch((error) => {
    console.error('Failed to open external link:', error)
    toast.error(`Could not open the link: ${String(error)}`)
  })
}

function MarkdownImage({ src, alt, title }: React.ComponentProps<'img'>) {
  const [failed, setFailed] = React.useState(false)
  if (failed || !src) return null
  const text = alt || 'Image'
  return (
    <img
      src={src}
      alt={text}
      title={title || text}
      loading="lazy"
      className="my-2 max-w-full rounded-md"
      onError={() => setFailed(true)}
    />
  )
}

export default function MarkdownRendererImpl({
  content,
  className,
  displayLineNumbers = true,
  preloadLanguages = true,
  preserveWhitespace = true,
}: MarkdownRendererProps) {
  React.useEffect(() => {
    if (preloadLanguages) preloadPrismLanguages().catch((error) => console.error('Error during language preloading:', error))
  }, [preloadLanguages])

  const components = React.useMemo<Components>(
    () => ({
      pre({ node, children }) {
        const code = (node as HastNode | undefined)?.children?.find((c) => c.type === 'element' && c.tagName === 'code')
        const language = code ? languageOf(code) : undefined
        if (code && language) {
          return (
            <div className="my-3 rounded-md border bg-muted/30 p-3">
              <CodeBlock codeBlock={textOf(code).replace(/\n$/, '')} language={language} displayLineNumbers={displayLineNumbers} />
            </div>
          )
        }
        // A block without a language is plain text: the inline-code look
        // would box every one of its lines.
        return (
          <pre data-slot="markdown-pre" className="my-3 overflow-x-auto rounded-md border bg-muted/30 p-3 font-mono text-sm">
            {code ? <code>{textOf(code)}</code> : children}
          </pre>
        )
      },
      code({ children, className: codeClass }) {
        return (
          <code data-slot="inline-code" className={cn('rounded bg-muted px-1.5 py-0.5 font-mono text-[0.9em] text-primary', codeClass)}>
            {children}
          </code>
        )
      },
      a({ href, children, id, ...rest }) {
        return (
          <a
            href={href}
            id={id}
            aria-describedby={rest['aria-describedby']}
            className="text-primary underline-offset-4 hover:underline"
            onClick={(event) => followLink(event, href)}
          >
            {children}
          </a>
        )
      },
      img: MarkdownImage,
      p: ({ children }) => <p className={cn('my-2 leading-relaxed', preserveWhitespace && 'whitespace-pre-wrap')}>{children}</p>,
      h1: ({ children, id }) => <h1 id={id} className="mt-6 mb-3 border-b pb-2 text-2xl font-bold">{children}</h1>,
      h2: ({ children, id, className: c }) => <h2 id={id} className={cn('mt-5 mb-2 text-xl font-semibold', c)}>{children}</h2>,
      h3: ({ children, id }) => <h3 id={id} className="mt-4 mb-2 text-lg font-semibold">{children}</h3>,
      h4: ({ children, id }) => <h4 id={id} className="mt-3 mb-1 text-base font-semibold">{children}</h4>,
      ul: ({ children, className: c }) => <ul className={cn('my-2 ml-6 list-disc space-y-1', c === 'contains-task-list' && 'ml-2 list-none')}>{children}</ul>,
      ol: ({ children, start }) => <ol start={start} className="my-2 ml-6 list-decimal space-y-1">{children}</ol>,
      blockquote: ({ children }) => <blockquote className="my-3 border-l-4 border-primary/50 pl-4 text-muted-foreground italic">{children}</blockquote>,
      table: ({ children }) => (
        <div className="my-3 overflow-x-auto">
          <table className="w-full border-collapse text-sm [&_tbody_tr:nth-child(even)]:bg-muted/40">{children}</table>
        </div>
      ),
      th: ({ children, style }) => <th style={style} className="border px-3 py-1.5 text-left font-semibold">{children}</th>,
      td: ({ children, style }) => <td style={style} className="border px-3 py-1.5">{children}</td>,
      hr: () => <hr className="my-4 border-border" />,
    }),
    [displayLineNumbers, preserveWhitespace],
  )

  return (
    // The first block's top margin would only push the text down from its box.
    <div data-slot="markdown" className={cn('text-sm break-words [&>:first-child]:mt-0', className)}>
      <Markdown
        remarkPlugins={[remarkGfm, remarkBreaks]}
        // The sanitiser prefixes ids itself; a second prefix from the Markdown
        // step would leave footnote links pointing nowhere.
        remarkRehypeOptions={{ clobberPrefix: '' }}
        rehypePlugins={[rehypeRaw, [rehypeSanitize, markdownSanitizeSchema], dropNewlineAfterBreak]}
        components={components}
      >
        {content}
      </Markdown>
    </div>
  )
}
