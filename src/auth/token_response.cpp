/*
 * Turns the identity provider's token and user-info reply bodies into TokenResponse and UserInfo,
 * and turns those back into the JSON answers the sign-in commands return. Parsing goes through the
 * host's strict parser and its field readers, using the error texts that leave the key unnamed.
 * Serialisation writes camelCase keys in a fixed order and sets absent optional values to null.
 */
#include "src/auth/token_response.hpp"

#include <fmt/format.h>

#include "host/json_fields.hpp"

namespace quillvane::auth {

namespace {

using host::Json;
using host::JsonError;

// The identity provider's answers are read with the record texts that do not
// name the key.
constexpr auto kUnnamed = host::fields::KeyInError::Unnamed;

std::string required_string(const Json& obj, const char* name) {
  return host::fields::required_string(obj, name, kUnnamed);
}
std::optional<std::string> optional_string(const Json& obj, const char* name) {
  return host::fields::optional_string(obj, name, kUnnamed);
}
std::uint64_t required_u64(const Json& obj, const char* name) {
  return host::fields::required_u64(obj, name, kUnnamed);
}
std::optional<bool> optional_bool(const Json& obj, const char* name) {
  return host::fields::optional_bool(obj, name, kUnnamed);
}

// Rejects any top-level value that is not an object, such as an array, a string or null, with a
// type error naming `what` before any field is read.
Json object_of(std::string_view body, std::string_view what) {
  Json v = host::parse_strict(body);
  if (!v.is_object()) throw JsonError(host::describe_invalid_type(v, what));
  return v;
}

// Keeps the key present with a null value rather than leaving it out, so the answer's key set is
// the same whether or not the provider sent the member.
Json or_null(const std::optional<std::string>& v) { return v ? Json(*v) : Json(nullptr); }

}  // namespace

// A missing or mistyped access_token, expires_in or token_type throws host::JsonError. id_token,
// refresh_token and scope may be absent and stay empty.
TokenResponse parse_token_response(std::string_view body) {
  Json obj = object_of(body, "struct TokenResponse");
  TokenResponse t;
  t.access_token = required_string(obj, "access_token");
  t.id_token = optional_string(obj, "id_token");
  t.refresh_token = optional_string(obj, "refresh_token");
  t.expires_in = required_u64(obj, "expires_in");
  t.token_type = required_string(obj, "token_type");
  t.scope = optional_string(obj, "scope");
  return t;
}

UserInfo parse_user_info(std::string_view body) {
  Json obj = object_of(body, "struct UserInfo");
  UserInfo u;
  u.sub = required_string(obj, "sub");
  u.name = optional_string(obj, "name");
  u.email = optional_string(obj, "email");
  u.email_verified = optional_bool(obj, "email_verified");
  u.picture = optional_string(obj, "picture");
  return u;
}

Json to_json(const TokenResponse& t) {
  Json out = Json::object();
  out["accessToken"] = t.access_token;
  out["idToken"] = or_null(t.id_token);
  out["refreshToken"] = or_null(t.refresh_token);
  out["expiresIn"] = t.expires_in;
  out["tokenType"] = t.token_type;
  out["scope"] = or_null(t.scope);
  return out;
}

Json to_json(const UserInfo& u) {
  Json out = Json::object();
  out["sub"] = u.sub;
  out["name"] = or_null(u.name);
  out["email"] = or_null(u.email);
  // This field is written out by hand because or_null only takes optional strings.
  out["emailVerified"] = u.email_verified ? Json(*u.email_verified) : Json(nullptr);
  out["picture"] = or_null(u.picture);
  return out;
}

}  // namespace quillvane::auth
