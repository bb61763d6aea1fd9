import * as React from 'react'
import { EditorPlaceholder } from './editor-placeholder'

export interface CodeEditorProps {
  value: string
  onChange?: (value: string) => void
  /** A code-language value; unknown texts are edited with JavaScript support. */
  language: string
  readOnly?: boolean
  lineNumbers?: boolean
  /** "dark" (the default) or any other text for the light look. */
  theme?: string
  /** Applied to the loading placeholder. */
  className?: string
}

const CodeEditorImpl = React.lazy(() => import('./code-editor-impl'))

/**
 * The code editor (CodeMirror). The editor and its languages are fetched the
 * first time one is shown, so screens without code pay nothing for it. Fills
 * the height of its box; give the box its size.
 */
export function CodeEditor(props: CodeEditorProps) {
  return (
    <React.Suspense fallback={<EditorPlaceholder className={props.className} />}>
      <CodeEditorImpl {...props} />
    </React.Suspense>
  )
}
