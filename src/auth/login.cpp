/*
 * Runs the browser sign-in. It stores a fresh PKCE verifier and state, starts a loopback redirect
 * listener, opens the provider's authorize URL and then polls until the redirect arrives or the
 * look limit is reached. The listener's callback writes into a shared RedirectSlot under its
 * mutex, and the coroutine reads the slot after each sleep. The answer is the authorization code
 * with the exact redirect URI used, which exchange_code_for_tokens takes back.
 */
#include <mutex>
#include <optional>
#include <string>

#include "host/redirect_listener.hpp"
#include "src/auth/auth_commands.hpp"
#include "src/auth/auth_config.hpp"
#include "src/auth/auth_env.hpp"
#include "src/auth/auth_store.hpp"
#include "src/auth/code_and_redirect.hpp"
#include "src/auth/pkce.hpp"
#include "src/auth/success_page.hpp"
#include "src/auth/url.hpp"

namespace quillvane::auth {

namespace {

using host::CommandError;

// The browser's redirect as the listener hands it over; one per attempt.
struct RedirectSlot {
  // Guards url, which the listener's callback writes and the polling loop reads.
  std::mutex mu;
  // Set when a redirect arrives; a later redirect overwrites it if it has not been read yet.
  std::optional<std::string> url;
};

// An opener's error text may repeat the address it was given, and the address
// carries the state: never let either reach the answer.
std::string scrub(std::string text, const std::string& url, const std::string& state) {
  // The full URL is replaced before the state it contains. An empty secret is skipped because it
  // would match at every position.
  for (const std::string* secret : {&url, &state}) {
    if (secret->empty()) continue;
    for (auto at = text.find(*secret); at != std::string::npos; at = text.find(*secret, at))
      text.replace(at, secret->size(), "[redacted]");
  }
  return text;
}

// Returns the first pair with that name, so when two code pairs arrive the first one wins.
std::optional<std::string> first_value(const std::vector<std::pair<std::string, std::string>>& pairs,
                                       std::string_view name) {
  for (const auto& [n, v] : pairs)
    if (n == name) return v;
  return std::nullopt;
}

}  // namespace

host::Async<host::Json> login(const host::CommandMessage& message) {
  AuthConfig config = host::required_arg<AuthConfig>(message, "config", read_auth_config);
  // Taken as a copy, so the settings stay fixed for this attempt across the awaits below.
  const AuthEnv env = auth_env();

  std::string verifier = make_code_verifier();
  std::string challenge = code_challenge(verifier);
  // The verifier is kept for the token exchange. A storage failure ends sign-in before any
  // listener or browser is started.
  if (auto err = set_auth_value(message, kVerifierKey, verifier)) throw CommandError(*err);
  std::string state = make_state();
  if (auto err = set_auth_value(message, kStateKey, state)) throw CommandError(*err);

  // Shared with the callback, so the slot outlives whichever side finishes last.
  auto slot = std::make_shared<RedirectSlot>();
  host::RedirectListenerOptions options;
  options.ports = env.ports;
  options.page = std::string(success_page());
  options.loopback_host = env.loopback_host;
  options.on_url = [slot](std::string url) {
    std::lock_guard lock(slot->mu);
    slot->url = std::move(url);
  };
  auto started = host::RedirectListener::start(std::move(options));
  if (auto* err = std::get_if<std::string>(&started)) throw CommandError("Failed to start OAuth server: " + *err);
  // From here on every way out of this function stops the listener, also by
  // the destructor when something throws.
  std::unique_ptr<host::RedirectListener> listener = std::move(std::get<0>(started));
  std::string redirect_uri = "http://" + env.loopback_host + ":" + std::to_string(listener->port()) + "/callback";

  auto parsed = parse_url("https://" + config.domain + "/authorize");
  if (auto* err = std::get_if<std::string>(&parsed)) {
    listener->stop();
    throw CommandError("Failed to parse Auth0 domain: " + *err);
  }
  std::vector<std::pair<std::string, std::string>> params = {
      {"response_type", "code"},
      {"client_id", config.client_id},
      {"redirect_uri", redirect_uri},
      {"scope", "openid profile email offline_access"},
      {"code_challenge", challenge},
      {"code_challenge_method", "S256"},
      {"state", state},
  };
  // audience is sent only when it is configured.
  if (config.audience) params.emplace_back("audience", *config.audience);
  std::string auth_url = append_query(std::get<ParsedUrl>(parsed), params);

  if (auto err = env.open_browser(auth_url)) {
    listener->stop();
    throw CommandError("Failed to open browser: " + scrub(*err, auth_url, state));
  }

  std::string received;
  // With the defaults, 300 looks of 1000 ms give up after about five minutes. The first look
  // happens only after one full period.
  for (int looks = 0;;) {
    co_await host::sleep_for(env.look_period);
    {
      std::lock_guard lock(slot->mu);
      if (slot->url) {
        received = *slot->url;
        break;
      }
    }
    if (++looks >= env.max_looks) {
      listener->stop();
      throw CommandError("OAuth timeout - no response received");
    }
  }
  listener->stop();

  auto callback = parse_url(received);
  if (auto* err = std::get_if<std::string>(&callback)) throw CommandError("Invalid callback URL: " + *err);
  auto pairs = query_pairs(std::get<ParsedUrl>(callback).query);
  auto code = first_value(pairs, "code");
  if (!code) throw CommandError("Authorization code not found");
  auto received_state = first_value(pairs, "state");
  // A missing state gets the same error as a wrong one.
  if (!received_state) throw CommandError("State parameter mismatch - possible CSRF attack");
  auto stored = get_auth_value(message, kStateKey);
  if (stored.error) throw CommandError(*stored.error);
  if (!stored.value) throw CommandError("Stored state not found");
  // After a match the stored state is deleted, and a failure to delete it is ignored. The verifier
  // stays stored for the exchange.
  if (*stored.value != *received_state) throw CommandError("State parameter mismatch - possible CSRF attack");
  (void)delete_auth_value(message, kStateKey);

  co_return to_json(CodeAndRedirect{*code, redirect_uri});
}

}  // namespace quillvane::auth
