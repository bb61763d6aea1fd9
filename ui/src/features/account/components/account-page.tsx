import { Check, Cpu, ExternalLink, KeyRound, Sparkles, type LucideIcon } from 'lucide-react'
import { useNavigate } from 'react-router'
import { Badge } from '@/components/ui/badge'
import { Button } from '@/components/ui/button'
import { Card, CardContent, CardDescription, CardFooter, CardHeader, CardTitle } from '@/components/ui/card'
import { Progress } from '@/components/ui/progress'
import { Separator } from '@/components/ui/separator'
import { useFeatureFlag } from '@/lib/analytics'
import { cn } from '@/lib/utils'
import { PageHeading } from '@/components/layouts/page-heading'

// Placeholders: this version has no subscription, usage meter or model
// manager behind the account page.
const planFeatures = ['10,000 AI tokens per month', 'Access to basic AI models', 'Standard rate limits (10 requests/min)', 'Community support']
const proFeatures = ['Unlimited AI tokens', 'All premium AI models', 'Higher rate limits']
const localModels = [
  { name: 'Llama 3 (8B)', size: '4.2 GB' },
  { name: 'Mistral (7B)', size: '3.8 GB' },
]
const cloudProviders = ['OpenRouter', 'OpenAI']

export const HUGGING_FACE_MODELS_URL = 'https://huggingface.co/models'
export const OPENROUTER_KEYS_URL = 'https://openrouter.ai/keys'

function OutsideLink({ href, children }: { href: string; children: React.ReactNode }) {
  return (
    <a href={href} target="_blank" rel="noopener noreferrer" className="inline-flex items-center gap-1 text-sm text-primary hover:underline">
      {children}
      <ExternalLink className="size-3" />
    </a>
  )
}

function CheckList({ items, checkClassName, className }: { items: string[]; checkClassName: string; className?: string }) {
  return (
    <ul className={cn('space-y-1.5', className)}>
      {items.map((f) => (
        <li key={f} className="flex items-center gap-2 text-sm">
          <Check className={cn('size-4', checkClassName)} />
          {f}
        </li>
      ))}
    </ul>
  )
}

/** One model or provider: its icon and name, and its state on the right. */
function ProviderRow({ icon: Icon, name, children }: { icon: LucideIcon; name: string; children: React.ReactNode }) {
  return (
    <div className="flex items-center justify-between rounded-md border p-2.5">
      <span className="flex items-center gap-2 text-sm font-medium">
        <Icon className="size-4 text-muted-foreground" />
        {name}
      </span>
      {children}
    </div>
  )
}

/** A button to the settings tab that manages a card's contents, and where to get more outside. */
function SettingsFooter({ button, onClick, href, link }: { button: string; onClick: () => void; href: string; link: string }) {
  return (
    <CardFooter className="flex flex-col items-start gap-3">
      <Button variant="outline" onClick={onClick}>
        {button}
      </Button>
      <OutsideLink href={href}>{link}</OutsideLink>
    </CardFooter>
  )
}

export function AccountPage() {
  const navigate = useNavigate()
  const showDetails = useFeatureFlag('account-ai-details')

  return (
    <div className="mx-auto w-full max-w-5xl space-y-6" data-testid="account-page">
      <PageHeading title="Account" description="Manage your account details and subscription" />
      {showDetails && (
        <>
          <Card>
            <CardHeader>
              <div className="flex items-center justify-between">
                <CardTitle>Subscription</CardTitle>
                <Badge variant="secondary">Free</Badge>
              </div>
              <CardDescription>Manage your subscription and billing</CardDescription>
            </CardHeader>
            <CardContent className="grid gap-6 md:grid-cols-2">
              <div>
                <h3 className="mb-2 text-sm font-medium">Current Plan Features</h3>
                <CheckList items={planFeatures} checkClassName="text-green-600" />
              </div>
              <div className="rounded-lg border bg-primary/5 p-4">
                <h3 className="flex items-center gap-2 font-semibold">
                  <Sparkles className="size-4 text-primary" />
                  Upgrade to Pro
                </h3>
                <p className="mt-1 text-sm text-muted-foreground">Get unlimited tokens, access to all AI models, and premium features.</p>
                <CheckList items={proFeatures} checkClassName="text-primary" className="mt-3" />
                <Button className="mt-4 w-full">Upgrade Now</Button>
              </div>
            </CardContent>
            <CardFooter>
              <a href="/" target="_blank" rel="noopener noreferrer" className="text-sm text-primary hover:underline">
                Compare Plans
              </a>
            </CardFooter>
          </Card>
          <Separator />
          <div className="grid gap-6 md:grid-cols-2">
            <Card>
              <CardHeader>
                <CardTitle>AI Usage</CardTitle>
                <CardDescription>Your current AI usage this month</CardDescription>
              </CardHeader>
              <CardContent className="space-y-4">
                <div className="space-y-2">
                  <div className="flex justify-between text-sm">
                    <span>Tokens Used</span>
                    <span className="font-medium">1,245 / 10,000</span>
                  </div>
                  <Progress value={12.45} aria-label="Tokens used" />
                  <p className="text-xs text-muted-foreground">Resets on June 1, 2025</p>
                </div>
                <div>
                  <h3 className="mb-2 text-sm font-medium">Usage by Feature</h3>
                  <div className="space-y-1 text-sm">
                    <div className="flex justify-between">
                      <span>Chat</span>
                      <span className="text-muted-foreground">845 tokens</span>
                    </div>
                    <div className="flex justify-between">
                      <span>Search</span>
                      <span className="text-muted-foreground">400 tokens</span>
                    </div>
                  </div>
                </div>
              </CardContent>
            </Card>
            <Card>
              <CardHeader>
                <CardTitle>Local Models</CardTitle>
                <CardDescription>Your installed AI models</CardDescription>
              </CardHeader>
              <CardContent className="space-y-3">
                {localModels.map((m) => (
                  <ProviderRow key={m.name} icon={Cpu} name={m.name}>
                    <span className="flex items-center gap-2">
                      <Badge variant="secondary">Active</Badge>
                      <span className="text-xs text-muted-foreground">{m.size}</span>
                    </span>
                  </ProviderRow>
                ))}
              </CardContent>
              <SettingsFooter
                button="Manage Local Models"
                onClick={() => navigate('/settings?tab=local-models')}
                href={HUGGING_FACE_MODELS_URL}
                link="Browse models on Hugging Face"
              />
            </Card>
          </div>
          <Separator />
          <Card>
            <CardHeader>
              <CardTitle>Cloud API Keys</CardTitle>
              <CardDescription>Manage your cloud AI provider connections</CardDescription>
            </CardHeader>
            <CardContent className="space-y-3">
              {cloudProviders.map((p) => (
                <ProviderRow key={p} icon={KeyRound} name={p}>
                  <Badge variant="outline">Not Connected</Badge>
                </ProviderRow>
              ))}
            </CardContent>
            <SettingsFooter
              button="Configure API Keys"
              onClick={() => navigate('/settings?tab=ai')}
              href={OPENROUTER_KEYS_URL}
              link="Get an OpenRouter API key"
            />
          </Card>
        </>
      )}
    </div>
  )
}
