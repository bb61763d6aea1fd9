import * as React from 'react'
import { createApiReference } from '@scalar/api-reference'
import scopedStyles from '@scalar/api-reference/style.css?inline'
import { useTheme } from '@/components/theme-provider'
import { collectDocumentListeners } from './document-listeners'
import { holdHistoryGuard } from './history-guard'

export type ApiReferenceConfiguration = Record<string, unknown>
type Instance = ReturnType<typeof createApiReference>

/** The class the viewer's (build-time scoped) style sheet is confined to. */
const SCOPE_CLASS = 'qv-api-reference'

function installStyles() {
  if (document.querySelector('style[data-qv-api-reference]')) return
  const style = document.createElement('style')
  style.dataset.qvApiReference = ''
  style.textContent = scopedStyles
  document.head.appendChild(style)
}

/**
 * What every configuration gets on top: nothing reaches an outside host (no
 * web fonts, agent, telemetry, developer toolbar or document download), the
 * search shortcut leaves Ctrl/Cmd+K to the command palette, and the colours
 * follow the interface's theme.
 */
export function withProgramSettings(configuration: ApiReferenceConfiguration, theme: 'dark' | 'light'): ApiReferenceConfiguration {
  return {
    ...configuration,
    withDefaultFonts: false,
    telemetry: false,
    showDeveloperTools: 'never',
    agent: { disabled: true },
    documentDownloadType: 'none',
    hideDownloadButton: true,
    searchHotKey: 'f',
    forceDarkModeState: theme,
  }
}

function settle(configuration: ApiReferenceConfiguration | ApiReferenceConfiguration[], theme: 'dark' | 'light') {
  return Array.isArray(configuration) ? configuration.map((c) => withProgramSettings(c, theme)) : withProgramSettings(configuration, theme)
}

/** Mounts the reference viewer in its own element; later configurations go to the running viewer. */
export function ApiReferenceViewer({ configuration }: { configuration: ApiReferenceConfiguration | ApiReferenceConfiguration[] }) {
  const host = React.useRef<HTMLDivElement>(null)
  const instance = React.useRef<Instance | null>(null)
  const { resolvedTheme } = useTheme()
  const settled = React.useMemo(() => settle(configuration, resolvedTheme), [configuration, resolvedTheme])
  const latest = React.useRef(settled)
  latest.current = settled

  React.useEffect(() => {
    const element = host.current
    if (!element) return
    installStyles()
    const release = holdHistoryGuard()
    const { value: viewer, release: removeListeners } = collectDocumentListeners(() =>
      createApiReference(element, latest.current as never),
    )
    instance.current = viewer
    return () => {
      viewer.destroy()
      removeListeners()
      instance.current = null
      release()
      // The viewer marks the page's body with its colour mode.
      document.body.classList.remove('dark-mode', 'light-mode')
    }
  }, [])

  React.useEffect(() => {
    instance.current?.updateConfiguration(settled as never)
  }, [settled])

  return <div ref={host} className={`${SCOPE_CLASS} ${resolvedTheme}-mode`} data-testid="api-reference-viewer" />
}
