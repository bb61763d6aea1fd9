/*
 * Holds the user-info command and the logout command. The user-info command fetches the provider's
 * /userinfo with the caller's access token sent as a Bearer header. Logout clears the stored
 * sign-in values.
 */
#include <fmt/format.h>

#include <string>

#include "host/http_client.hpp"
#include "src/auth/auth_commands.hpp"
#include "src/auth/auth_store.hpp"
#include "src/auth/token_response.hpp"

namespace quillvane::auth {

using host::CommandError;

// The domain arrives as its own argument rather than from an auth config. A failed status is
// reported as the code plus any reason phrase, and never includes the body.
host::Async<host::Json> get_user_info(const host::CommandMessage& message) {
  std::string access_token = host::required_arg<std::string>(message, "accessToken", host::read_string);
  std::string domain = host::required_arg<std::string>(message, "domain", host::read_string);

  host::http::Request req;
  req.url = "https://" + domain + "/userinfo";
  req.headers = {{"Authorization", "Bearer " + access_token}};
  auto result = co_await host::http::send(std::move(req));
  if (!result.response) throw CommandError(result.error);
  long status = result.response->status;
  if (status < 200 || status > 299) {
    auto reason = host::http::reason_phrase(status);
    throw CommandError(reason.empty() ? fmt::format("Failed to get user info: {}", status)
                                      : fmt::format("Failed to get user info: {} {}", status, reason));
  }
  try {
    co_return to_json(parse_user_info(result.response->body));
  } catch (const host::JsonError& e) {
    throw CommandError(std::string("error decoding response body: ") + e.what());
  }
}

// Always answers null, even when one of the removals failed.
host::Async<host::Json> logout(const host::CommandMessage& message) {
  // Each removal stands alone: a failure must not keep the others from running.
  for (const char* key : {kRefreshTokenKey, kVerifierKey, kStateKey}) (void)delete_auth_value(message, key);
  co_return host::Json(nullptr);
}

}  // namespace quillvane::auth
