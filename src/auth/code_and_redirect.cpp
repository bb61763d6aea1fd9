/*
 * Converts the code-and-redirect pair to and from JSON. It reads either the two-member object or a
 * single text split at one bar.
 */
#include "src/auth/code_and_redirect.hpp"

#include "host/json_fields.hpp"

namespace quillvane::auth {

host::Json to_json(const CodeAndRedirect& value) {
  host::Json out = host::Json::object();
  out["code"] = value.code;
  out["redirectUri"] = value.redirect_uri;
  return out;
}

std::optional<CodeAndRedirect> read_code_and_redirect(const host::Json& value) {
  if (value.is_string()) {
    const auto& text = value.get_ref<const std::string&>();
    auto bar = text.find('|');
    if (bar == std::string::npos || text.find('|', bar + 1) != std::string::npos) return std::nullopt;
    return CodeAndRedirect{text.substr(0, bar), text.substr(bar + 1)};
  }
  if (!value.is_object()) throw host::JsonError(host::describe_invalid_type(value, "a string or struct CodeAndRedirect"));
  constexpr auto kUnnamed = host::fields::KeyInError::Unnamed;
  return CodeAndRedirect{host::fields::required_string(value, "code", kUnnamed),
                         host::fields::required_string(value, "redirectUri", kUnnamed)};
}

}  // namespace quillvane::auth
