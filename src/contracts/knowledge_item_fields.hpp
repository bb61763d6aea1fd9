// Field readers and debug formatting shared by the knowledge-item records.
// Readers throw host::JsonError with a text that names the key at fault;
// debug forms mirror the shape the repository's trace records use.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/json.hpp"

namespace quillvane::contracts::fields {

using host::Json;

// `v` itself, or JsonError "invalid type: <what>, expected struct <record>".
const Json& expect_object(const Json& v, std::string_view record);

// Missing key and null read as none; any other non-string is an error.
std::optional<std::string> opt_string(const Json& obj, std::string_view key);
std::string req_string(const Json& obj, std::string_view key);
std::optional<bool> opt_bool(const Json& obj, std::string_view key);
std::vector<std::string> req_string_list(const Json& obj, std::string_view key);
std::optional<std::vector<std::string>> opt_string_list(const Json& obj, std::string_view key);

// "missing field `key`"
std::string missing_field(std::string_view key);

Json nullable(const std::optional<std::string>& v);

// Debug text of a value: strings quoted with \" \\ and control characters
// escaped, optionals as Some(value) or None.
std::string debug_quote(std::string_view text);
std::string debug_opt(const std::optional<std::string>& v);
// The multi-line form of an optional field of a top-level record:
// Some(\n        "text",\n    ) or None.
std::string debug_opt_multi_line(const std::optional<std::string>& v);
// Some(\n<indent+4>"text",\n<indent>) or None, with NUL as \0 like the
// database's own debug records.
std::string debug_optional(const std::optional<std::string>& value, int indent);
std::string debug_opt(const std::optional<bool>& v);
std::string debug_list(const std::vector<std::string>& v);

}  // namespace quillvane::contracts::fields
