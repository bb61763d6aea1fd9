import { Outlet } from 'react-router'
import { AppLayout } from '@/components/layouts/app-layout'
import { ContextSidebarPlace } from '@/features/context-sidebar/components/context-sidebar-place'
import { SearchBar } from '@/features/knowledge-browser/components/search-bar'
import { SidebarBody } from '@/features/knowledge-browser/components/sidebar-body'
import { ProjectSwitcher } from '@/features/projects/components/project-switcher'

/**
 * The signed-in area's layout route: the frame with its places filled by the
 * features, and the matched screen in the main column.
 */
export function SignedInLayout() {
  return (
    <AppLayout
      projectSwitcher={<ProjectSwitcher />}
      searchBar={<SearchBar />}
      itemList={<SidebarBody />}
      contextSidebar={<ContextSidebarPlace />}
    >
      <Outlet />
    </AppLayout>
  )
}
