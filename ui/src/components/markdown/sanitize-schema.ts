import { defaultSchema, type Options as SanitizeSchema } from 'rehype-sanitize'

/**
 * What HTML written inside Markdown may keep, checked after the HTML is
 * parsed: GitHub's allow-list (no scripts, no event handlers, links only to
 * http(s), mailto and a few chat schemes, images only from http(s); ids get a
 * prefix so they cannot shadow the page's own), with the content of style,
 * script and frame elements dropped instead of shown as text, and without
 * `picture`/`source`, whose `srcset` is not checked for its scheme.
 */
export const markdownSanitizeSchema: SanitizeSchema = {
  ...defaultSchema,
  tagNames: (defaultSchema.tagNames ?? []).filter((tag) => tag !== 'picture' && tag !== 'source'),
  strip: ['script', 'style', 'iframe', 'frame', 'frameset', 'noscript', 'object', 'embed', 'template'],
}

/** The prefix the sanitiser puts before every id and name. */
export const idPrefix = defaultSchema.clobberPrefix ?? 'user-content-'
