import * as React from 'react'
import { AlertTriangle } from 'lucide-react'
import { Button } from '@/components/ui/button'
import { Card, CardContent, CardFooter, CardHeader, CardTitle, CardDescription } from '@/components/ui/card'

interface Props {
  children: React.ReactNode
  onGoHome?: () => void
}

interface State {
  error: Error | null
}

export class AppErrorBoundary extends React.Component<Props, State> {
  state: State = { error: null }

  static getDerivedStateFromError(error: Error): State {
    return { error }
  }

  componentDidCatch(error: Error, info: React.ErrorInfo) {
    console.error('Caught an error:', error, info.componentStack)
  }

  private reset = () => this.setState({ error: null })

  private goHome = () => {
    this.setState({ error: null })
    if (this.props.onGoHome) this.props.onGoHome()
    else window.location.assign('/')
  }

  render() {
    const { error } = this.state
    if (!error) return this.props.children
    return (
      <div className="flex min-h-svh flex-1 items-center justify-center bg-background p-6">
        <Card className="w-full max-w-lg">
          <CardHeader className="justify-items-center text-center">
            <AlertTriangle className="mb-2 size-10 text-destructive" aria-hidden="true" />
            <CardTitle className="text-xl">Something went wrong</CardTitle>
            <CardDescription>
              We encountered an unexpected error. You can try reloading the page or going back to the home page.
            </CardDescription>
          </CardHeader>
          <CardContent>
            <pre className="max-h-40 overflow-auto rounded-md bg-muted p-3 text-xs whitespace-pre-wrap text-muted-foreground">
              {error.message || String(error)}
            </pre>
          </CardContent>
          <CardFooter className="justify-center gap-2">
            <Button onClick={this.reset}>Try Again</Button>
            <Button variant="outline" onClick={this.goHome}>
              Go to Home
            </Button>
          </CardFooter>
        </Card>
      </div>
    )
  }
}
