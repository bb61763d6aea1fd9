import { useNavigate } from 'react-router'
import { browsePath, homePath } from '@/config/paths'
import { cn } from '@/lib/utils'
import { useKnowledgeUiStore } from '@/stores/knowledge-ui-store'
import { hubKind, knowledgeItemKinds, railKinds } from '@/config/knowledge-item-kinds'
import { KnowledgeItemTypeIcon } from '@/components/knowledge/knowledge-item-type'
import { SidebarMenu, SidebarMenuItem } from '@/components/ui/sidebar'
import { Tooltip, TooltipContent, TooltipTrigger } from '@/components/ui/tooltip'

function RailButton({
  label,
  active,
  onClick,
  children,
}: {
  label: string
  active: boolean
  onClick: () => void
  children: React.ReactNode
}) {
  return (
    <Tooltip>
      <TooltipTrigger asChild>
        <button
          type="button"
          aria-label={label}
          aria-current={active ? 'page' : undefined}
          data-active={active}
          onClick={onClick}
          className={cn(
            'flex size-9 items-center justify-center rounded-lg transition-colors outline-none hover:bg-sidebar-accent focus-visible:ring-2 focus-visible:ring-sidebar-ring',
          )}
        >
          {children}
        </button>
      </TooltipTrigger>
      <TooltipContent side="right" sideOffset={6}>
        {label}
      </TooltipContent>
    </Tooltip>
  )
}

/** One entry per kind the interface can browse, plus the hub. */
export function NavigationRail() {
  const navigate = useNavigate()
  const active = useKnowledgeUiStore((s) => s.activeKnowledgeItemType)
  const setActive = useKnowledgeUiStore((s) => s.setActiveknowledgeItemType)
  const HubIcon = hubKind.icon

  return (
    <nav aria-label="Knowledge types">
      <SidebarMenu className="items-center gap-1.5">
        <SidebarMenuItem>
          <RailButton
            label={hubKind.label}
            active={active === null}
            onClick={() => {
              setActive(null)
              navigate(homePath())
            }}
          >
            <span
              className={cn(
                'inline-flex size-7 items-center justify-center rounded-md border border-transparent',
                active === null && [hubKind.colors.bg, hubKind.colors.border],
              )}
            >
              <HubIcon className={cn('size-4', hubKind.colors.text)} aria-hidden="true" />
            </span>
          </RailButton>
        </SidebarMenuItem>
        {railKinds.map((kind) => (
          <SidebarMenuItem key={kind}>
            <RailButton
              label={knowledgeItemKinds[kind].pluralLabel}
              active={active === kind}
              onClick={() => {
                setActive(kind)
                navigate(browsePath(kind))
              }}
            >
              <KnowledgeItemTypeIcon type={kind} isActive={active === kind} size={28} />
            </RailButton>
          </SidebarMenuItem>
        ))}
      </SidebarMenu>
    </nav>
  )
}
