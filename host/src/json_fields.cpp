#include "host/json_fields.hpp"

#include <fmt/format.h>

namespace host::fields {

namespace {

JsonError wrong_type(const Json& v, std::string_view expected, std::string_view key, KeyInError naming) {
  auto text = describe_invalid_type(v, expected);
  if (naming == KeyInError::Named) text += fmt::format(" for key `{}`", key);
  return JsonError(text);
}

std::vector<std::string> string_list(const Json& v, std::string_view key, KeyInError naming) {
  if (!v.is_array()) throw wrong_type(v, "a sequence", key, naming);
  std::vector<std::string> out;
  out.reserve(v.size());
  for (const auto& e : v) {
    if (!e.is_string()) throw wrong_type(e, "a string", key, naming);
    out.push_back(e.get<std::string>());
  }
  return out;
}

}  // namespace

const Json* member(const Json& obj, std::string_view key) {
  auto it = obj.find(std::string(key));
  return it == obj.end() ? nullptr : &*it;
}

std::string missing_field(std::string_view key) { return fmt::format("missing field `{}`", key); }

std::optional<std::string> optional_string(const Json& obj, std::string_view key, KeyInError naming) {
  const Json* v = member(obj, key);
  if (!v || v->is_null()) return std::nullopt;
  if (!v->is_string()) throw wrong_type(*v, "a string", key, naming);
  return v->get<std::string>();
}

std::string required_string(const Json& obj, std::string_view key, KeyInError naming) {
  const Json* v = member(obj, key);
  if (!v) throw JsonError(missing_field(key));
  if (!v->is_string()) throw wrong_type(*v, "a string", key, naming);
  return v->get<std::string>();
}

std::optional<bool> optional_bool(const Json& obj, std::string_view key, KeyInError naming) {
  const Json* v = member(obj, key);
  if (!v || v->is_null()) return std::nullopt;
  if (!v->is_boolean()) throw wrong_type(*v, "a boolean", key, naming);
  return v->get<bool>();
}

std::uint64_t required_u64(const Json& obj, std::string_view key, KeyInError naming) {
  const Json* v = member(obj, key);
  if (!v) throw JsonError(missing_field(key));
  if (v->is_number_unsigned()) return v->get<std::uint64_t>();
  if (v->is_number_integer()) {
    auto text = fmt::format("invalid value: integer `{}`, expected u64", v->get<long long>());
    if (naming == KeyInError::Named) text += fmt::format(" for key `{}`", key);
    throw JsonError(text);
  }
  throw wrong_type(*v, "u64", key, naming);
}

std::vector<std::string> required_string_list(const Json& obj, std::string_view key, KeyInError naming) {
  const Json* v = member(obj, key);
  if (!v) throw JsonError(missing_field(key));
  return string_list(*v, key, naming);
}

std::optional<std::vector<std::string>> optional_string_list(const Json& obj, std::string_view key,
                                                             KeyInError naming) {
  const Json* v = member(obj, key);
  if (!v || v->is_null()) return std::nullopt;
  return string_list(*v, key, naming);
}

}  // namespace host::fields
