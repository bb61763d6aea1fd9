import { Badge } from '@/components/ui/badge'
import { ItemViewHeader, type KindViewProps } from '@/features/knowledge-items'
import { OpenApiSpecification } from './openapi-specification'

/** The view of an OpenAPI item: its header with the kind and version, then the specification. */
export function OpenApiView({ item }: KindViewProps) {
  const { version } = item.knowledgeItem
  return (
    <div className="space-y-4" data-testid="openapi-view">
      <ItemViewHeader item={item}>
        <Badge className="bg-green-500/15 text-green-600 dark:text-green-300">OpenAPI</Badge>
        {version && <Badge className="bg-blue-500/15 text-blue-600 dark:text-blue-300">{version}</Badge>}
      </ItemViewHeader>
      <OpenApiSpecification item={item} />
    </div>
  )
}
