// The identity provider's replies as the sign-in commands read and answer them.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "host/json.hpp"

namespace quillvane::auth {

struct TokenResponse {
  std::string access_token;
  std::optional<std::string> id_token;
  std::optional<std::string> refresh_token;
  std::uint64_t expires_in = 0;
  std::string token_type;
  std::optional<std::string> scope;
};

struct UserInfo {
  std::string sub;
  std::optional<std::string> name;
  std::optional<std::string> email;
  std::optional<bool> email_verified;
  std::optional<std::string> picture;
};

// Strict readers of the reply bodies (one JSON object, nothing after it, no
// member twice; unknown members dropped). Throw host::JsonError whose text
// never quotes the body.
TokenResponse parse_token_response(std::string_view body);
UserInfo parse_user_info(std::string_view body);

// The answers, keys in their fixed order, absent values as null.
host::Json to_json(const TokenResponse& t);
host::Json to_json(const UserInfo& u);

}  // namespace quillvane::auth
