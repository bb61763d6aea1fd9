/*
 * Reads the sign-in settings from a command argument in either of two JSON shapes, an object with
 * named keys or a positional array, and returns them as an AuthConfig.
 */
#include "src/auth/auth_config.hpp"

#include <fmt/format.h>

#include "host/json_fields.hpp"

namespace quillvane::auth {

namespace {

constexpr auto kUnnamed = host::fields::KeyInError::Unnamed;

std::optional<std::string> optional_string(const host::Json& v) {
  if (v.is_null()) return std::nullopt;
  return host::read_string(v);
}

}  // namespace

AuthConfig read_auth_config(const host::Json& value) {
  AuthConfig config;
  // The array form needs exactly three elements, e.g. ["d", "c", null]. A null third element gives
  // no audience, and any other length throws with the count found.
  if (value.is_array()) {
    if (value.size() != 3)
      throw host::JsonError(fmt::format("invalid length {}, expected struct AuthConfig with 3 elements", value.size()));
    config.domain = host::read_string(value[0]);
    config.client_id = host::read_string(value[1]);
    config.audience = optional_string(value[2]);
    return config;
  }
  if (!value.is_object()) throw host::JsonError(host::describe_invalid_type(value, "struct AuthConfig"));
  config.domain = host::fields::required_string(value, "domain", kUnnamed);
  config.client_id = host::fields::required_string(value, "clientId", kUnnamed);
  config.audience = host::fields::optional_string(value, "audience", kUnnamed);
  return config;
}

}  // namespace quillvane::auth
