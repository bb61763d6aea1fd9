import * as React from 'react'
import { Tabs, TabsContent, TabsList, TabsTrigger } from '@/components/ui/tabs'
import { PageHeading } from '@/components/layouts/page-heading'

/** Settings: two tabs whose panels are empty in this version. No tab is chosen when the page opens. */
export function SettingsPage() {
  const [tab, setTab] = React.useState('')
  return (
    <div className="mx-auto w-full max-w-5xl space-y-6" data-testid="settings-page">
      <PageHeading title="Settings" description="Manage your account settings and preferences" />
      <Tabs value={tab} onValueChange={setTab}>
        <TabsList>
          <TabsTrigger value="ai">AI &amp; Models</TabsTrigger>
          <TabsTrigger value="local-models">Local Models</TabsTrigger>
        </TabsList>
        <TabsContent value="ai" />
        <TabsContent value="local-models" />
      </Tabs>
    </div>
  )
}
