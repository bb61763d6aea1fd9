import { AlertCircle, ArrowLeft } from 'lucide-react'
import { useNavigate } from 'react-router'
import { Alert, AlertDescription, AlertTitle } from '@/components/ui/alert'
import { Button } from '@/components/ui/button'

export function ErrorPanel({ title = 'Error', message }: { title?: string; message: string }) {
  const navigate = useNavigate()
  return (
    <div className="space-y-3">
      <Alert variant="destructive">
        <AlertCircle />
        <AlertTitle>{title}</AlertTitle>
        <AlertDescription>{message}</AlertDescription>
      </Alert>
      <Button variant="outline" size="sm" onClick={() => navigate(-1)}>
        <ArrowLeft />
        Go Back
      </Button>
    </div>
  )
}
