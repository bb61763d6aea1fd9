export { useTextFile, readFileText } from './text-file'
export { useJsonFile, readFileJson } from './json-file'
