import { Badge } from '@/components/ui/badge'
import { ItemViewHeader, type KindViewProps } from '@/features/knowledge-items'
import { DesignViewBody } from './design-view-body'

/** The view of a design item: its header with the format, then the drawing or picture. */
export function DesignView({ item }: KindViewProps) {
  return (
    <DesignViewBody
      item={item}
      header={
        <ItemViewHeader item={item}>
          <Badge variant="secondary">{item.knowledgeItem.format || 'excalidraw'}</Badge>
        </ItemViewHeader>
      }
    />
  )
}
