import * as React from 'react'
import { useNavigate } from 'react-router'
import { AlertCircle, BookOpen, Code2, Info, Loader2, LockKeyhole, Sparkles } from 'lucide-react'
import { Alert, AlertDescription } from '@/components/ui/alert'
import { Button } from '@/components/ui/button'
import { Card, CardContent, CardDescription, CardHeader, CardTitle } from '@/components/ui/card'
import { Separator } from '@/components/ui/separator'
import { useSession } from '@/lib/auth/use-session'

const FALLBACK_ERROR = 'Authentication failed. Please try again.'

// A command's rejection is a plain text; only errors raised in the interface
// carry a message of their own.
function loginErrorText(error: unknown): string {
  return error instanceof Error && error.message ? error.message : FALLBACK_ERROR
}

const tiles = [
  { icon: BookOpen, label: 'Knowledge Base' },
  { icon: Sparkles, label: 'AI Search' },
  { icon: Code2, label: 'Code Snippets' },
]

export function LoginPage() {
  const { isAuthenticated, isLoading, login, loginError } = useSession()
  const navigate = useNavigate()

  React.useEffect(() => {
    if (isAuthenticated) navigate('/')
  }, [isAuthenticated, navigate])

  const onSignIn = async () => {
    try {
      await login()
    } catch (error) {
      console.error('Login failed:', error)
    }
  }

  return (
    <div className="flex min-h-svh flex-1 flex-col items-center justify-center bg-gradient-to-br from-slate-950 via-slate-900 to-indigo-950 px-4 py-10">
      <div className="flex w-full max-w-md flex-col items-center gap-6">
        <div className="flex flex-col items-center gap-3 text-center">
          <img src="/dark-bg-no-text.svg" alt="" className="size-16 rounded-2xl shadow-lg shadow-indigo-950/50" />
          <h1 className="text-4xl font-bold tracking-tight text-white">Quillvane</h1>
          <p className="text-slate-300">Your developer knowledge management platform</p>
        </div>

        <Card className="w-full border-white/10 bg-slate-900/80 text-slate-100 shadow-2xl">
          <CardHeader className="text-center">
            <CardTitle className="text-2xl">Welcome Back</CardTitle>
            <CardDescription className="text-slate-400">
              Sign in to access your curated knowledge base and continue building your developer portfolio
            </CardDescription>
          </CardHeader>
          <CardContent className="flex flex-col gap-4">
            <Alert className="border-sky-400/30 bg-sky-400/10 text-sky-100">
              <Info />
              <AlertDescription className="text-sky-100/90">
                Your default browser will open for secure authentication. You'll be redirected back to the app once signed in.
              </AlertDescription>
            </Alert>
            <Button size="lg" className="w-full" disabled={isLoading} onClick={() => void onSignIn()}>
              {isLoading ? (
                <>
                  <Loader2 className="animate-spin" />
                  Opening browser...
                </>
              ) : (
                <>
                  <LockKeyhole />
                  Sign in securely
                </>
              )}
            </Button>
            {loginError && (
              <Alert variant="destructive" className="border-red-400/40 bg-red-500/10 text-red-200">
                <AlertCircle />
                <AlertDescription className="text-red-200">{loginErrorText(loginError)}</AlertDescription>
              </Alert>
            )}
            <Separator className="bg-white/10" />
            <p className="text-center text-sm font-medium text-slate-300">What's waiting for you</p>
            <div className="grid grid-cols-3 gap-3">
              {tiles.map(({ icon: Icon, label }) => (
                <div key={label} className="flex flex-col items-center gap-2 rounded-lg border border-white/10 bg-white/5 px-2 py-3 text-center">
                  <Icon className="size-5 text-indigo-300" aria-hidden="true" />
                  <span className="text-xs text-slate-300">{label}</span>
                </div>
              ))}
            </div>
          </CardContent>
        </Card>

        <p className="max-w-sm text-center text-xs text-slate-400">
          Powered by Auth0 for enterprise-grade security. Your credentials are never stored locally.
        </p>
      </div>
    </div>
  )
}
