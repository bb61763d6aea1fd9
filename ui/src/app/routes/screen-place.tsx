/**
 * The place of a screen that a later part of the interface fills (the
 * knowledge hub, item forms and views, account and settings). Kept empty on
 * purpose rather than showing made-up content.
 */
export function ScreenPlace({ name }: { name: string }) {
  return <section data-slot="screen-place" data-screen={name} aria-label={name} className="flex-1" />
}
