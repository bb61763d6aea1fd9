import * as React from 'react'
import { useNavigate } from 'react-router'
import { LogOut, RefreshCw, Settings, Sparkles, User } from 'lucide-react'
import { accountPath, loginPath, settingsPath } from '@/config/paths'
import { useFeatureFlag } from '@/lib/analytics'
import { useSession } from '@/lib/auth/use-session'
import { cn } from '@/lib/utils'
import { useUpdateCheck } from '@/hooks/use-update-check'
import type { UserInfo } from '@/types/user'
import { Avatar, AvatarFallback, AvatarImage } from '@/components/ui/avatar'
import {
  DropdownMenu,
  DropdownMenuContent,
  DropdownMenuGroup,
  DropdownMenuItem,
  DropdownMenuLabel,
  DropdownMenuSeparator,
  DropdownMenuTrigger,
} from '@/components/ui/dropdown-menu'
import { Skeleton } from '@/components/ui/skeleton'

const AVATAR_KEY = 'avatarUrl'

export function displayNameOf(user: Pick<UserInfo, 'name' | 'email'> | null): string {
  if (user?.name) return user.name
  if (user?.email) return user.email.split('@')[0]
  return 'User'
}

export function initialsOf(name: string): string {
  return name
    .split(' ')
    .filter(Boolean)
    .map((word) => word[0].toUpperCase())
    .slice(0, 2)
    .join('')
}

function useAvatarUrl(picture: string | null | undefined): string | undefined {
  const read = React.useCallback(() => localStorage.getItem(AVATAR_KEY) || picture || undefined, [picture])
  const [url, setUrl] = React.useState(read)
  React.useEffect(() => {
    setUrl(read())
    const onStorage = (event: StorageEvent) => {
      if (event.key === AVATAR_KEY) setUrl(read())
    }
    const onUpdated = () => setUrl(read())
    window.addEventListener('storage', onStorage)
    window.addEventListener('avatarUpdated', onUpdated)
    return () => {
      window.removeEventListener('storage', onStorage)
      window.removeEventListener('avatarUpdated', onUpdated)
    }
  }, [read])
  return url
}

function UserAvatar({ url, initials, className }: { url?: string; initials: string; className?: string }) {
  return (
    <Avatar className={cn('rounded-lg', className)}>
      {url && (
        <AvatarImage
          src={url}
          alt=""
          onLoadingStatusChange={(status) => {
            if (status === 'error') console.warn('Avatar image failed to load')
          }}
        />
      )}
      <AvatarFallback className="rounded-lg bg-primary/15 text-primary">{initials}</AvatarFallback>
    </Avatar>
  )
}

export function UserMenu() {
  const { user, isLoading, logout } = useSession()
  const navigate = useNavigate()
  const showUpgrade = useFeatureFlag('account-ai-details')
  const { version, checking, checkForUpdates } = useUpdateCheck()
  const avatarUrl = useAvatarUrl(user?.picture)

  if (isLoading || !user) {
    return (
      <div className="flex flex-col items-center gap-1 py-1" aria-hidden="true">
        <Skeleton className="size-8 rounded-lg" />
      </div>
    )
  }

  const name = displayNameOf(user)
  const email = user.email ?? ''
  const initials = initialsOf(name)

  const onLogOut = async () => {
    await logout()
    localStorage.removeItem(AVATAR_KEY)
    navigate(loginPath())
  }

  return (
    <DropdownMenu>
      <DropdownMenuTrigger
        aria-label={`User menu for ${name}`}
        className="flex items-center justify-center rounded-lg p-0.5 outline-none hover:bg-sidebar-accent focus-visible:ring-2 focus-visible:ring-sidebar-ring data-[state=open]:bg-sidebar-accent"
      >
        <UserAvatar url={avatarUrl} initials={initials} />
        <span className="sr-only">
          <span>{name}</span>
          <span>{email}</span>
        </span>
      </DropdownMenuTrigger>
      <DropdownMenuContent side="right" align="end" className="min-w-60 rounded-lg">
        <DropdownMenuLabel className="p-0 font-normal">
          <div className="flex items-center gap-2 px-1 py-1.5 text-left text-sm">
            <UserAvatar url={avatarUrl} initials={initials} />
            <div className="grid flex-1 leading-tight">
              <span className="truncate font-semibold">{name}</span>
              {email && email !== name && <span className="truncate text-xs text-muted-foreground">{email}</span>}
            </div>
          </div>
        </DropdownMenuLabel>
        {showUpgrade && (
          <>
            <DropdownMenuSeparator />
            <DropdownMenuGroup>
              <DropdownMenuItem>
                <Sparkles />
                Upgrade to Pro
              </DropdownMenuItem>
            </DropdownMenuGroup>
          </>
        )}
        <DropdownMenuSeparator />
        <DropdownMenuGroup>
          <DropdownMenuItem disabled={!user} onSelect={() => navigate(accountPath())}>
            <User />
            Account
          </DropdownMenuItem>
          <DropdownMenuItem disabled={!user} onSelect={() => navigate(settingsPath())}>
            <Settings />
            Settings
          </DropdownMenuItem>
        </DropdownMenuGroup>
        <DropdownMenuSeparator />
        <DropdownMenuItem onSelect={() => void onLogOut()}>
          <LogOut />
          Log Out
        </DropdownMenuItem>
        {version && (
          <>
            <DropdownMenuSeparator />
            <div className="flex items-center justify-between gap-2 px-2 py-1 text-xs text-muted-foreground">
              <span>App version {version}</span>
              <button
                type="button"
                title="Check for updates"
                aria-label="Check for updates"
                disabled={checking}
                onClick={() => void checkForUpdates()}
                className="rounded-sm p-1 hover:bg-accent hover:text-accent-foreground disabled:opacity-50"
              >
                <RefreshCw className={cn('size-3.5', checking && 'animate-spin')} />
              </button>
            </div>
          </>
        )}
      </DropdownMenuContent>
    </DropdownMenu>
  )
}
