import type { UserInfo } from '@/types/user'

/**
 * The signed-in user's id for a command. Fails instead of answering an empty
 * text: a command sent with the user id "" would file data under no one (a
 * create is stored that way), so it is never sent.
 */
export function requireUserId(user: Pick<UserInfo, 'sub'> | null | undefined): string {
  if (!user?.sub) throw new Error('User not authenticated')
  return user.sub
}
