// The identity provider's settings as the sign-in commands receive them.
#pragma once
#include <optional>
#include <string>

#include "host/json.hpp"

namespace quillvane::auth {

struct AuthConfig {
  std::string domain;     // tenant host name, no scheme or path
  std::string client_id;
  std::optional<std::string> audience;
};

// Reads {"domain", "clientId", "audience"?} (other keys ignored) or the array
// [domain, clientId, audience]. Throws host::JsonError with the reader's reason.
AuthConfig read_auth_config(const host::Json& value);

}  // namespace quillvane::auth
