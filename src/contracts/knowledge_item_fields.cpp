/*
 * Thin wrappers that give the knowledge-item and project records one place to read JSON fields and
 * to build their debug text. The readers pass straight through to host::fields. The debug helpers
 * differ only in how they lay out an optional and in how NUL is quoted.
 */
#include "src/contracts/knowledge_item_fields.hpp"

#include <fmt/format.h>

#include "host/debug_quote.hpp"
#include "host/json_fields.hpp"

namespace quillvane::contracts::fields {

const Json& expect_object(const Json& v, std::string_view record) {
  // The error names the record, e.g. struct KnowledgeItemFilters, so the caller sees which request
  // shape was wrong. The value comes back unchanged so that a caller can bind it.
  if (!v.is_object()) throw host::JsonError(host::describe_invalid_type(v, fmt::format("struct {}", record)));
  return v;
}

std::string missing_field(std::string_view key) { return host::fields::missing_field(key); }

std::optional<std::string> opt_string(const Json& obj, std::string_view key) {
  return host::fields::optional_string(obj, key);
}
std::string req_string(const Json& obj, std::string_view key) { return host::fields::required_string(obj, key); }
std::optional<bool> opt_bool(const Json& obj, std::string_view key) { return host::fields::optional_bool(obj, key); }
std::vector<std::string> req_string_list(const Json& obj, std::string_view key) {
  return host::fields::required_string_list(obj, key);
}
std::optional<std::vector<std::string>> opt_string_list(const Json& obj, std::string_view key) {
  return host::fields::optional_string_list(obj, key);
}

Json nullable(const std::optional<std::string>& v) { return v ? Json(*v) : Json(nullptr); }

std::string debug_quote(std::string_view text) {
  // NUL takes the generic \u{0} form in these records.
  return host::debug_quote(text, {.nul_as_backslash_zero = false});
}

std::string debug_opt(const std::optional<std::string>& v) {
  return v ? fmt::format("Some({})", debug_quote(*v)) : std::string("None");
}

// The eight and four blanks fit only a field one level deep in a top-level record; debug_optional
// takes the indent as an argument instead.
std::string debug_opt_multi_line(const std::optional<std::string>& v) {
  if (!v) return "None";
  return "Some(\n        " + debug_quote(*v) + ",\n    )";
}

std::string debug_optional(const std::optional<std::string>& value, int indent) {
  if (!value) return "None";
  std::string pad(indent, ' ');
  // This calls host::debug_quote without options, unlike debug_quote above, so NUL is written as
  // the database's own records write it. With indent 4, the value sits at eight blanks and the
  // closing parenthesis at four.
  return "Some(\n" + pad + "    " + host::debug_quote(*value) + ",\n" + pad + ")";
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
