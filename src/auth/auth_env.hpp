// What the sign-in commands take from their surroundings. The defaults reach
// the real platform; tests replace single members (a temporary data folder,
// an in-memory credential store, a fake browser, a shorter look period).
#pragma once
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/command.hpp"
#include "host/credential_store.hpp"

namespace quillvane::auth {

struct AuthEnv {
  // The application data directory for a command's application; throws
  // std::runtime_error with the reason when it cannot be resolved.
  std::function<std::filesystem::path(const host::CommandMessage&)> data_dir;
  std::function<std::shared_ptr<host::CredentialStore>()> credentials;
  // Opens a URL in the user's default browser; the error text, or nullopt.
  std::function<std::optional<std::string>(const std::string& url)> open_browser;
  // The loopback ports tried in order, and the host name the redirect URI carries.
  std::vector<std::uint16_t> ports{8000, 8001, 8002};
  std::string loopback_host = "localhost";
  // `login` looks for the redirect once per period and gives up after max_looks.
  std::chrono::milliseconds look_period{1000};
  int max_looks = 300;
};

// The process-wide settings the commands use.
AuthEnv& auth_env();
// Back to the defaults (tests).
void reset_auth_env();

// Opens `url` through GIO's default handler for its scheme.
std::optional<std::string> open_in_default_browser(const std::string& url);

}  // namespace quillvane::auth
