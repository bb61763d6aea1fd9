#include "src/contracts/knowledge_item_fields.hpp"

#include <fmt/format.h>

#include "host/debug_quote.hpp"

namespace quillvane::contracts::fields {

namespace {

const Json* find(const Json& obj, std::string_view key) {
  auto it = obj.find(std::string(key));
  return it == obj.end() ? nullptr : &*it;
}

host::JsonError wrong_type(const Json& v, std::string_view expected, std::string_view key) {
  return host::JsonError(fmt::format("{} for key `{}`", host::describe_invalid_type(v, expected), key));
}

std::vector<std::string> string_list(const Json& v, std::string_view key) {
  if (!v.is_array()) throw wrong_type(v, "a sequence", key);
  std::vector<std::string> out;
  out.reserve(v.size());
  for (const auto& e : v) {
    if (!e.is_string()) throw wrong_type(e, "a string", key);
    out.push_back(e.get<std::string>());
  }
  return out;
}

}  // namespace

const Json& expect_object(const Json& v, std::string_view record) {
  if (!v.is_object()) throw host::JsonError(host::describe_invalid_type(v, fmt::format("struct {}", record)));
  return v;
}

std::string missing_field(std::string_view key) { return fmt::format("missing field `{}`", key); }

std::optional<std::string> opt_string(const Json& obj, std::string_view key) {
  const Json* v = find(obj, key);
  if (!v || v->is_null()) return std::nullopt;
  if (!v->is_string()) throw wrong_type(*v, "a string", key);
  return v->get<std::string>();
}

std::string req_string(const Json& obj, std::string_view key) {
  const Json* v = find(obj, key);
  if (!v) throw host::JsonError(missing_field(key));
  if (!v->is_string()) throw wrong_type(*v, "a string", key);
  return v->get<std::string>();
}

std::optional<bool> opt_bool(const Json& obj, std::string_view key) {
  const Json* v = find(obj, key);
  if (!v || v->is_null()) return std::nullopt;
  if (!v->is_boolean()) throw wrong_type(*v, "a boolean", key);
  return v->get<bool>();
}

std::vector<std::string> req_string_list(const Json& obj, std::string_view key) {
  const Json* v = find(obj, key);
  if (!v) throw host::JsonError(missing_field(key));
  return string_list(*v, key);
}

std::optional<std::vector<std::string>> opt_string_list(const Json& obj, std::string_view key) {
  const Json* v = find(obj, key);
  if (!v || v->is_null()) return std::nullopt;
  return string_list(*v, key);
}

Json nullable(const std::optional<std::string>& v) { return v ? Json(*v) : Json(nullptr); }

std::string debug_quote(std::string_view text) {
  // NUL takes the generic \u{0} form in these records.
  return host::debug_quote(text, {.nul_as_backslash_zero = false});
}

std::string debug_opt(const std::optional<std::string>& v) {
  return v ? fmt::format("Some({})", debug_quote(*v)) : std::string("None");
}

std::string debug_opt_multi_line(const std::optional<std::string>& v) {
  if (!v) return "None";
  return "Some(\n        " + debug_quote(*v) + ",\n    )";
}

std::string debug_opt(const std::optional<bool>& v) {
  return v ? fmt::format("Some({})", *v) : std::string("None");
}

std::string debug_list(const std::vector<std::string>& v) {
  std::string out = "[";
  for (std::size_t i = 0; i < v.size(); ++i) {
    if (i) out += ", ";
    out += debug_quote(v[i]);
  }
  return out + "]";
}

}  // namespace quillvane::contracts::fields
