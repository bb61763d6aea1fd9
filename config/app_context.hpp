#pragma once
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "host/app_context.hpp"

namespace quillvane::config {

// The URL scheme the interface is served under ("quillvane://localhost/").
inline constexpr std::string_view kAssetScheme = "quillvane";
// The Secret Service schema of every credential the program keeps.
inline constexpr std::string_view kCredentialSchema = "com.quillvane.app.Credential";

// The whole configuration compiled into the program, assembled once. Throws
// std::runtime_error when one of its fixed values does not parse (the
// version as a semantic version).
host::AppContext build_app_context();

// The content security policy with the hosts of the build settings; the
// script hashes are added per HTML answer by the asset scheme.
std::string content_security_policy();

// The outcome of building the configuration on its own thread.
struct ConfigOutcome {
  std::optional<host::AppContext> context;  // set on success
  std::string error;  // otherwise the one line for standard error (no line feed)
};

// Runs build_app_context on a thread of its own with an 8 MiB stack
// (8388608 bytes) and joins it at once. On failure `error` is either
// "unable to create thread with 8MiB stack: <system error>" or the build's
// failure; the caller prints it and exits with status 101.
ConfigOutcome build_app_context_on_config_thread();

// The same for any builder (tests): a throw becomes
// "the compiled configuration failed during its creation: <what>".
ConfigOutcome build_on_config_thread(const std::function<host::AppContext()>& build);

}  // namespace quillvane::config
