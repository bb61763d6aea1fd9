// Reads specification texts away from the page's thread: a large document
// takes the YAML parser seconds, in which the page could answer nothing.
import { readSpecification } from './read-specification'

self.onmessage = (event: MessageEvent<{ text: string; format: string }>) => {
  const { text, format } = event.data
  self.postMessage(readSpecification(text, format))
}
