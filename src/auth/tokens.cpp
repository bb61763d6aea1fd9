/*
 * Holds the two token commands, both of which post a form to the provider's /oauth/token endpoint.
 * One exchanges an authorization code using the stored PKCE verifier; the other trades the stored
 * refresh token for new tokens. Each rejects a transport failure or a non-2xx status, reads the
 * reply strictly, stores any new refresh token, and answers with the token JSON. The exchange
 * deletes the verifier before sending, so it can only follow a login that stored one.
 */
#include <string>
#include <vector>

#include "host/utf8.hpp"
#include "host/http_client.hpp"
#include "src/auth/auth_commands.hpp"
#include "src/auth/auth_config.hpp"
#include "src/auth/auth_store.hpp"
#include "src/auth/code_and_redirect.hpp"
#include "src/auth/token_response.hpp"

namespace quillvane::auth {

namespace {

using host::CommandError;

// The URL is plain concatenation, so the config's domain must be a bare host, with no scheme and
// no trailing slash.
host::http::Request token_request(const AuthConfig& config, const host::http::Fields& fields) {
  host::http::Request req;
  req.method = "POST";
  req.url = "https://" + config.domain + "/oauth/token";
  req.headers = {{"Content-Type", "application/x-www-form-urlencoded"}};
  req.body = host::http::form_body(fields);
  return req;
}

// The range is inclusive: 200 and 299 pass, while 199 and 300 fail, so a redirect status counts as
// a failure.
bool success(long status) { return status >= 200 && status <= 299; }

}  // namespace

host::Async<host::Json> exchange_code_for_tokens(const host::CommandMessage& message) {
  AuthConfig config = host::required_arg<AuthConfig>(message, "config", read_auth_config);
  auto login_result =
      host::required_arg<std::optional<CodeAndRedirect>>(message, "codeAndRedirect", read_code_and_redirect);
  // When the reader yields an empty optional, the command fails with its own message rather than
  // the generic invalid-args text.
  if (!login_result) throw CommandError("Invalid code and redirect format");
  std::string code = std::move(login_result->code);
  std::string redirect_uri = std::move(login_result->redirect_uri);

  auto verifier = get_auth_value(message, kVerifierKey);
  if (verifier.error) throw CommandError(*verifier.error);
  // A failed read of the store and an absent verifier are reported with different texts.
  if (!verifier.value) throw CommandError("PKCE verifier not found");
  // The verifier is good for one exchange only, whatever its outcome.
  (void)delete_auth_value(message, kVerifierKey);

  host::http::Fields form;
  form.emplace_back("grant_type", "authorization_code");
  form.emplace_back("client_id", config.client_id);
  form.emplace_back("code", code);
  form.emplace_back("redirect_uri", redirect_uri);
  form.emplace_back("code_verifier", *verifier.value);
  auto result = co_await host::http::send(token_request(config, form));
  if (!result.response) throw CommandError("Token exchange request failed: " + result.error);
  // The provider's body goes through lossy_utf8 before it becomes part of the rejection text.
  if (!success(result.response->status)) throw CommandError("Token exchange failed: " + host::lossy_utf8(result.response->body));

  TokenResponse tokens;
  try {
    tokens = parse_token_response(result.response->body);
  } catch (const host::JsonError& e) {
    throw CommandError(std::string("Failed to parse token response: ") + e.what());
  }
  // A reply without a refresh token leaves any stored one in place. If storing a new one fails,
  // the command is rejected even though the tokens were already issued.
  if (tokens.refresh_token)
    if (auto err = set_auth_value(message, kRefreshTokenKey, *tokens.refresh_token)) throw CommandError(*err);
  co_return to_json(tokens);
}

host::Async<host::Json> refresh_access_token(const host::CommandMessage& message) {
  AuthConfig config = host::required_arg<AuthConfig>(message, "config", read_auth_config);

  auto stored = get_auth_value(message, kRefreshTokenKey);
  if (stored.error) throw CommandError(*stored.error);
  if (!stored.value) throw CommandError("Refresh token not found");

  host::http::Fields form;
  form.emplace_back("grant_type", "refresh_token");
  form.emplace_back("client_id", config.client_id);
  form.emplace_back("refresh_token", *stored.value);
  auto result = co_await host::http::send(token_request(config, form));
  if (!result.response) throw CommandError("Token refresh request failed: " + result.error);
  if (!success(result.response->status)) throw CommandError("Token refresh failed: " + host::lossy_utf8(result.response->body));

  TokenResponse tokens;
  try {
    tokens = parse_token_response(result.response->body);
  } catch (const host::JsonError& e) {
    // This parse-error text carries an extra phrase that the exchange path's text does not have.
    throw CommandError(std::string("Failed to parse token response: error decoding response body: ") + e.what());
  }
  if (tokens.refresh_token)
    if (auto err = set_auth_value(message, kRefreshTokenKey, *tokens.refresh_token)) throw CommandError(*err);
  co_return to_json(tokens);
}

}  // namespace quillvane::auth
