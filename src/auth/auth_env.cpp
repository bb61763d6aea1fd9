/*
 * Builds the process-wide AuthEnv with defaults that use the running application, the platform
 * credential store and GIO's URI launcher.
 */
#include "src/auth/auth_env.hpp"

#include <gio/gio.h>

#include <stdexcept>

#include "host/app.hpp"

namespace quillvane::auth {

namespace {

AuthEnv defaults() {
  AuthEnv env;
  // Throws with a reason instead of returning an empty path when the command carries no
  // application or its data directory is empty.
  env.data_dir = [](const host::CommandMessage& m) -> std::filesystem::path {
    if (!m.app) throw std::runtime_error("no application data directory: the application is not running");
    const auto& data = m.app->dirs().data;
    if (data.empty()) throw std::runtime_error("the application data directory could not be resolved");
    return data;
  };
  env.credentials = [] { return host::credential_store(); };
  env.open_browser = open_in_default_browser;
  return env;
}

}  // namespace

AuthEnv& auth_env() {
  // Built once on first call. Tests may overwrite members, and reset_auth_env assigns a fresh
  // default copy.
  static AuthEnv env = defaults();
  return env;
}

void reset_auth_env() { auth_env() = defaults(); }

std::optional<std::string> open_in_default_browser(const std::string& url) {
  GError* error = nullptr;
  if (g_app_info_launch_default_for_uri(url.c_str(), nullptr, &error)) return std::nullopt;
  // GIO may fail without filling error or its message, so a fixed text is used then. The error is
  // freed only after its text has been copied.
  std::string text = error && error->message ? error->message : "no application could open the address";
  if (error) g_error_free(error);
  return text;
}

}  // namespace quillvane::auth
