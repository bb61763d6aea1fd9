import * as React from 'react'
import { Separator } from '@/components/ui/separator'
import { Sidebar, SidebarInset, SidebarProvider, SidebarTrigger } from '@/components/ui/sidebar'
import { useKnowledgeUiStore } from '@/stores/knowledge-ui-store'
import { KnowledgeSidebar } from './knowledge-sidebar'

const SIDEBAR_WIDTH = '20rem'

/** The places of the signed-in frame that the features fill. */
export interface AppLayoutPlaces {
  /** Under the logo in the left sidebar's wide panel. */
  projectSwitcher?: React.ReactNode
  /** Under the project switcher. */
  searchBar?: React.ReactNode
  /** The wide panel's scrolling body: the item list with its filters, or the search results. */
  itemList?: React.ReactNode
  /** The right context sidebar's content. */
  contextSidebar?: React.ReactNode
}

/**
 * The signed-in frame: left sidebar, main column and the right context
 * sidebar. Cmd/Ctrl+B is handled by both sidebar contexts, so one press flips
 * both sidebars. The layout route (app/routes) decides what fills the places.
 */
export function AppLayout({
  children,
  projectSwitcher,
  searchBar,
  itemList,
  contextSidebar,
}: AppLayoutPlaces & { children: React.ReactNode }) {
  const isContextSidebarCollapsed = useKnowledgeUiStore((s) => s.isContextSidebarCollapsed)
  const setContextSidebarCollapsed = useKnowledgeUiStore((s) => s.setContextSidebarCollapsed)

  return (
    <SidebarProvider style={{ '--sidebar-width': SIDEBAR_WIDTH } as React.CSSProperties}>
      <KnowledgeSidebar projectSwitcher={projectSwitcher} searchBar={searchBar} body={itemList} />
      <SidebarInset className="h-svh overflow-hidden">
        <header className="flex h-12 shrink-0 items-center gap-2 border-b px-3">
          <SidebarTrigger className="-ml-1" />
          <Separator orientation="vertical" className="mr-2 data-[orientation=vertical]:h-4" />
        </header>
        <div data-slot="main-scroll" className="flex min-h-0 flex-1 flex-col overflow-y-auto p-6">
          {children}
        </div>
      </SidebarInset>
      <SidebarProvider
        open={!isContextSidebarCollapsed}
        onOpenChange={(open) => setContextSidebarCollapsed(!open)}
        className="w-auto min-h-0 flex-none"
        style={{ '--sidebar-width': SIDEBAR_WIDTH } as React.CSSProperties}
      >
        <Sidebar side="right" collapsible="offcanvas" data-testid="context-sidebar">
          <div data-slot="context-sidebar-place" className="flex h-full flex-col">
            {contextSidebar}
          </div>
        </Sidebar>
      </SidebarProvider>
    </SidebarProvider>
  )
}
