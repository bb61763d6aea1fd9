/** The identity provider's profile, as `get_user_info` answers it. */
export interface UserInfo {
  sub: string
  name: string | null
  email: string | null
  emailVerified: boolean | null
  picture: string | null
}

export interface TokenResponse {
  accessToken: string
  [key: string]: unknown
}
