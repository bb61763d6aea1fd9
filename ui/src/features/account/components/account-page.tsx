import { Check, Cpu, ExternalLink, KeyRound, Sparkles } from 'lucide-react'
import { useNavigate } from 'react-router'
import { Badge } from '@/components/ui/badge'
import { Button } from '@/components/ui/button'
import { Card, CardContent, CardDescription, CardFooter, CardHeader, CardTitle } from '@/components/ui/card'
import { Progress } from '@/components/ui/progress'
import { Separator } from '@/components/ui/separator'
import { useFeatureFlag } from '@/lib/analytics'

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

export function AccountPage() {
  const navigate = useNavigate()
  const showDetails = useFeatureFlag('account-ai-details')

  return (
    <div className="mx-auto w-full max-w-5xl space-y-6" data-testid="account-page">
      <div>
        <h1 className="text-2xl font-bold tracking-tight">Account</h1>
        <p className="text-muted-foreground">Manage your account details and subscription</p>
      </div>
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
                <ul className="space-y-1.5">
                  {planFeatures.map((f) => (
                    <li key={f} className="flex items-center gap-2 text-sm">
                      <Check className="size-4 text-green-600" />
                      {f}
                    </li>
                  ))}
                </ul>
              </div>
              <div className="rounded-lg border bg-primary/5 p-4">
                <h3 className="flex items-center gap-2 font-semibold">
                  <Sparkles className="size-4 text-primary" />
                  Upgrade to Pro
                </h3>
                <p className="mt-1 text-sm text-muted-foreground">Get unlimited tokens, access to all AI models, and premium features.</p>
                <ul className="mt-3 space-y-1.5">
                  {proFeatures.map((f) => (
                    <li key={f} className="flex items-center gap-2 text-sm">
                      <Check className="size-4 text-primary" />
                      {f}
                    </li>
                  ))}
                </ul>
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
                  <div key={m.name} className="flex items-center justify-between rounded-md border p-2.5">
                    <span className="flex items-center gap-2 text-sm font-medium">
                      <Cpu className="size-4 text-muted-foreground" />
                      {m.name}
                    </span>
                    <span className="flex items-center gap-2">
                      <Badge variant="secondary">Active</Badge>
                      <span className="text-xs text-muted-foreground">{m.size}</span>
                    </span>
                  </div>
                ))}
              </CardContent>
              <CardFooter className="flex flex-col items-start gap-3">
                <Button variant="outline" onClick={() => navigate('/settings?tab=local-models')}>
                  Manage Local Models
                </Button>
                <OutsideLink href={HUGGING_FACE_MODELS_URL}>Browse models on Hugging Face</OutsideLink>
              </CardFooter>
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
                <div key={p} className="flex items-center justify-between rounded-md border p-2.5">
                  <span className="flex items-center gap-2 text-sm font-medium">
                    <KeyRound className="size-4 text-muted-foreground" />
                    {p}
                  </span>
                  <Badge variant="outline">Not Connected</Badge>
                </div>
              ))}
            </CardContent>
            <CardFooter className="flex flex-col items-start gap-3">
              <Button variant="outline" onClick={() => navigate('/settings?tab=ai')}>
                Configure API Keys
              </Button>
              <OutsideLink href={OPENROUTER_KEYS_URL}>Get an OpenRouter API key</OutsideLink>
            </CardFooter>
          </Card>
        </>
      )}
    </div>
  )
}
