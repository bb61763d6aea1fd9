import * as React from 'react'
import { Toaster as Sonner, type ToasterProps } from 'sonner'

// The toast area sits outside the theme context, so it follows the theme
// class that the context puts on the root element.
function useRootTheme(): 'light' | 'dark' {
  const read = (): 'light' | 'dark' => (document.documentElement.classList.contains('light') ? 'light' : 'dark')
  const [theme, setTheme] = React.useState(read)
  React.useEffect(() => {
    const observer = new MutationObserver(() => setTheme(read()))
    observer.observe(document.documentElement, { attributes: true, attributeFilter: ['class'] })
    return () => observer.disconnect()
  }, [])
  return theme
}

/** The one toast area of the window, top right. */
export function Toaster(props: ToasterProps) {
  const theme = useRootTheme()
  return (
    <Sonner
      theme={theme}
      position="top-right"
      richColors
      className="toaster group"
      style={
        {
          '--normal-bg': 'var(--popover)',
          '--normal-text': 'var(--popover-foreground)',
          '--normal-border': 'var(--border)',
        } as React.CSSProperties
      }
      {...props}
    />
  )
}
