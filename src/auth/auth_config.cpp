#include "src/auth/auth_config.hpp"

#include <fmt/format.h>

namespace quillvane::auth {

namespace {

std::string field_string(const host::Json& v) {
  if (!v.is_string()) throw host::JsonError(host::describe_invalid_type(v, "a string"));
  return v.get<std::string>();
}

std::optional<std::string> field_optional_string(const host::Json& v) {
  if (v.is_null()) return std::nullopt;
  return field_string(v);
}

}  // namespace

AuthConfig read_auth_config(const host::Json& value) {
  AuthConfig config;
  if (value.is_array()) {
    if (value.size() != 3)
      throw host::JsonError(fmt::format("invalid length {}, expected struct AuthConfig with 3 elements", value.size()));
    config.domain = field_string(value[0]);
    config.client_id = field_string(value[1]);
    config.audience = field_optional_string(value[2]);
    return config;
  }
  if (!value.is_object()) throw host::JsonError(host::describe_invalid_type(value, "struct AuthConfig"));
  auto domain = value.find("domain");
  if (domain == value.end()) throw host::JsonError("missing field `domain`");
  config.domain = field_string(*domain);
  auto client_id = value.find("clientId");
  if (client_id == value.end()) throw host::JsonError("missing field `clientId`");
  config.client_id = field_string(*client_id);
  if (auto audience = value.find("audience"); audience != value.end())
    config.audience = field_optional_string(*audience);
  return config;
}

}  // namespace quillvane::auth
