export { CodeBlock, type CodeBlockProps } from './code-block'
export { codeBlockDarkTheme, codeBlockLightTheme } from './code-block-themes'
export {
  isPrismLanguageSupported,
  loadPrismLanguage,
  normalizePrismLanguage,
  preloadPrismLanguages,
} from './prism-languages'
