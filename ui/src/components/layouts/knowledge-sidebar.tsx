import { Link } from 'react-router'
import { Logo } from '@/components/logo'
import { Sidebar, SidebarContent, SidebarFooter, SidebarHeader, SidebarRail } from '@/components/ui/sidebar'
import { NavigationRail } from './navigation-rail'
import { UserMenu } from './user-menu'

/**
 * The left sidebar: the icon column (rail and user menu) and, beside it, the
 * wide panel. The panel's project switcher, search bar and item list come
 * with the library browser; their places are kept here.
 */
export function KnowledgeSidebar({
  projectSwitcher,
  searchBar,
  body,
}: {
  projectSwitcher?: React.ReactNode
  searchBar?: React.ReactNode
  body?: React.ReactNode
}) {
  return (
    <Sidebar collapsible="icon" className="overflow-hidden *:data-[sidebar=sidebar]:flex-row">
      <div className="flex w-[calc(var(--sidebar-width-icon)+1px)] shrink-0 flex-col border-r border-sidebar-border">
        <SidebarContent className="items-center py-3">
          <NavigationRail />
        </SidebarContent>
        <SidebarFooter className="items-center pb-3">
          <UserMenu />
        </SidebarFooter>
      </div>
      <div className="flex min-w-0 flex-1 flex-col group-data-[collapsible=icon]:hidden">
        <SidebarHeader className="gap-3 border-b border-sidebar-border px-4 py-3">
          <Link to="/" aria-label="Go to home page" className="flex h-8 items-center rounded-md outline-none focus-visible:ring-2 focus-visible:ring-sidebar-ring">
            <Logo />
          </Link>
          <div data-slot="project-switcher-place">{projectSwitcher}</div>
          <div data-slot="search-bar-place">{searchBar}</div>
        </SidebarHeader>
        <SidebarContent data-slot="item-list-place" className="px-2 py-2">
          {body}
        </SidebarContent>
      </div>
      <SidebarRail />
    </Sidebar>
  )
}
