import { ExternalLink, Link2 } from 'lucide-react'
import { toast } from 'sonner'
import { openUrl } from '@/lib/platform'
import { useTheme } from '@/components/theme-provider'
import { Badge } from '@/components/ui/badge'
import { Button } from '@/components/ui/button'
import { Card } from '@/components/ui/card'
import { CodeEditor } from '@/components/code-editor'
import { CodeBlock } from '@/components/code-block'
import { MarkdownRenderer } from '@/components/markdown'
import { CopyButton } from '@/components/actions'
import type { KnowledgeItemWithFile } from '@/types/knowledge-item'
import { ItemViewHeader } from './item-view-header'

export interface KindViewProps {
  item: KnowledgeItemWithFile
}

/** A code snippet: its language as a badge and the code in a read-only editor. */
export function CodeSnippetView({ item }: KindViewProps) {
  const { knowledgeItem } = item
  const { resolvedTheme } = useTheme()
  const language = knowledgeItem.language ?? ''
  return (
    <div className="space-y-4">
      <ItemViewHeader item={item}>
        {language && <Badge className="bg-blue-500/15 text-blue-600 dark:text-blue-300">{language}</Badge>}
      </ItemViewHeader>
      <div data-slot="snippet-code" className="max-h-[600px] overflow-auto rounded-md border">
        <CodeEditor value={knowledgeItem.content ?? ''} language={language} readOnly lineNumbers theme={resolvedTheme} />
      </div>
    </div>
  )
}

/** Documentation: Markdown rendered; HTML shown as highlighted source, never rendered; other text wrapped. */
export function DocumentationView({ item }: KindViewProps) {
  const { knowledgeItem } = item
  const format = knowledgeItem.format ?? ''
  const content = knowledgeItem.content ?? ''
  return (
    <div className="space-y-4">
      <ItemViewHeader item={item}>{format && <Badge variant="secondary">{format}</Badge>}</ItemViewHeader>
      <div data-slot="documentation-body" className="max-h-[600px] overflow-auto rounded-md border p-4">
        {format === 'markdown' ? (
          <MarkdownRenderer content={content} />
        ) : format === 'html' ? (
          <CodeBlock codeBlock={content} language="html" />
        ) : (
          <CodeBlock codeBlock={content} language="text" wrapText />
        )}
      </div>
    </div>
  )
}

/**
 * A link: the address is shown as text and opened only through the URL
 * opener (never placed in an anchor), which refuses anything but web and mail
 * addresses; a refusal is shown.
 */
export function LinkView({ item }: KindViewProps) {
  const { knowledgeItem } = item
  const url = knowledgeItem.url ?? ''
  const open = () =>
    openUrl(url).catch((error) => {
      console.error('Failed to open external link:', error)
      toast.error(`Could not open the link: ${String(error)}`)
    })
  return (
    <div className="space-y-4">
      <ItemViewHeader item={item} />
      <Card className="max-h-[400px] overflow-auto p-6">
        <div className="flex items-start gap-4">
          <div className="rounded-md bg-sky-500/10 p-3">
            <Link2 className="size-6 text-sky-500" />
          </div>
          <div className="min-w-0 flex-1 space-y-3">
            <div className="font-medium">{knowledgeItem.title || 'External Link'}</div>
            <div data-slot="link-url" className="font-mono text-sm break-all text-muted-foreground">
              {url}
            </div>
            <div className="flex flex-wrap gap-2">
              <Button onClick={open} disabled={!url}>
                <ExternalLink />
                Open Link
              </Button>
              <CopyButton textToCopy={url} defaultText="Copy URL" successText="Copied!" />
            </div>
          </div>
        </div>
      </Card>
    </div>
  )
}

/** A note: Markdown rendered when its format says so, otherwise its text as typed. */
export function NoteView({ item }: KindViewProps) {
  const { knowledgeItem } = item
  const format = knowledgeItem.format || 'plaintext'
  const content = knowledgeItem.content ?? ''
  return (
    <div className="space-y-4">
      <ItemViewHeader item={item}>
        <Badge variant="secondary">{format}</Badge>
      </ItemViewHeader>
      <Card className="relative overflow-hidden p-0">
        <div data-slot="note-body" className="max-h-[600px] overflow-auto p-6 pb-10">
          {format === 'markdown' ? (
            <MarkdownRenderer content={content} />
          ) : (
            <div className="text-sm whitespace-pre-wrap break-words">{content}</div>
          )}
        </div>
        <div className="pointer-events-none absolute inset-x-0 bottom-0 h-8 bg-gradient-to-t from-card to-transparent" />
      </Card>
    </div>
  )
}

/** GitHub repositories have no view in this version. */
export function GitHubRepoView(_: KindViewProps) {
  return null
}
