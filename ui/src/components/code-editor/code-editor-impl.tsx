import * as React from 'react'
import CodeMirror from '@uiw/react-codemirror'
import { EditorView } from '@codemirror/view'
import type { Extension } from '@codemirror/state'
import { cachedLanguageSupport, loadLanguageSupport } from './language-support'
import { editorDarkTheme, editorLightTheme } from './themes'
import { EditorPlaceholder } from './editor-placeholder'
import type { CodeEditorProps } from './code-editor'

type Support = { language: string; extension: Extension | null }

function useLanguageSupport(language: string): Support | null {
  const [support, setSupport] = React.useState<Support | null>(() => {
    const cached = cachedLanguageSupport(language)
    return cached ? { language, extension: cached } : null
  })
  React.useEffect(() => {
    const cached = cachedLanguageSupport(language)
    if (cached) {
      setSupport({ language, extension: cached })
      return
    }
    let current = true
    setSupport(null)
    loadLanguageSupport(language).then(
      (extension) => {
        // A load that finishes after the language changed stays cached for
        // next time but is not applied here.
        if (current) setSupport({ language, extension })
      },
      (error) => {
        console.error(`Failed to load language extension for ${language}:`, error)
        if (current) setSupport({ language, extension: null })
      },
    )
    return () => {
      current = false
    }
  }, [language])
  return support?.language === language ? support : null
}

export default function CodeEditorImpl({
  value,
  onChange,
  language,
  readOnly = false,
  lineNumbers = true,
  theme = 'dark',
  className,
}: CodeEditorProps) {
  const support = useLanguageSupport(language)
  const extensions = React.useMemo(
    () => [EditorView.lineWrapping, ...(support?.extension ? [support.extension] : [])],
    [support],
  )
  if (!support) return <EditorPlaceholder className={className} />
  const editable = !readOnly
  return (
    <CodeMirror
      value={value}
      height="100%"
      className="h-full"
      theme={theme === 'dark' ? editorDarkTheme : editorLightTheme}
      extensions={extensions}
      editable={editable}
      readOnly={readOnly}
      data-language={language}
      onChange={editable && onChange ? (text) => onChange(text) : undefined}
      basicSetup={{
        lineNumbers,
        foldGutter: true,
        tabSize: 2,
        bracketMatching: true,
        highlightActiveLine: editable,
        highlightActiveLineGutter: editable,
        highlightSelectionMatches: editable,
        indentOnInput: editable,
        closeBrackets: editable,
        searchKeymap: editable,
        completionKeymap: editable,
        autocompletion: editable,
        rectangularSelection: editable,
        crosshairCursor: false,
      }}
    />
  )
}
