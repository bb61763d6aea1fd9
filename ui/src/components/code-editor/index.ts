export { CodeEditor, type CodeEditorProps } from './code-editor'
export { codeLanguages, getCodeLanguages, getCodeLanguageLabel, isCodeLanguage, type CodeLanguage } from './code-languages'
