import { invoke } from '@/lib/bridge'
import type { TokenResponse, UserInfo } from '@/types/user'

/** The identity-provider settings the sign-in commands take as "config". */
export interface AuthConfig {
  domain: string
  clientId: string
}

/**
 * What "login" answers: the authorization code and the redirect URI it was
 * issued for, handed unchanged to the token exchange.
 */
export interface CodeAndRedirect {
  code: string
  redirectUri: string
}

export const authCommands = {
  login: (config: AuthConfig) => invoke<CodeAndRedirect>('login', { config }),
  exchangeCodeForTokens: (config: AuthConfig, codeAndRedirect: CodeAndRedirect) =>
    invoke<TokenResponse>('exchange_code_for_tokens', { config, codeAndRedirect }),
  getUserInfo: (accessToken: string, domain: string) => invoke<UserInfo>('get_user_info', { accessToken, domain }),
  refreshAccessToken: (config: AuthConfig) => invoke<TokenResponse>('refresh_access_token', { config }),
  logout: () => invoke<null>('logout', {}),
}
