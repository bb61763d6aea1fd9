// Readers of one member of a JSON object, for the records the program reads
// (requests from the page, answers of outside services). Their texts:
// "missing field `key`", and the JSON reader's "invalid type: ..., expected
// ..." followed by " for key `key`" when the record's texts name the key.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/json.hpp"

namespace host::fields {

// Whether a type error names the key it was found under.
enum class KeyInError { Named, Unnamed };

// The member, or nullptr when the object has none.
const Json* member(const Json& obj, std::string_view key);

// "missing field `key`"
std::string missing_field(std::string_view key);

// Missing key and null read as none; any other non-string is an error.
std::optional<std::string> optional_string(const Json& obj, std::string_view key,
                                           KeyInError naming = KeyInError::Named);
std::string required_string(const Json& obj, std::string_view key, KeyInError naming = KeyInError::Named);
std::optional<bool> optional_bool(const Json& obj, std::string_view key, KeyInError naming = KeyInError::Named);
// A negative integer is "invalid value: integer `-1`, expected u64".
std::uint64_t required_u64(const Json& obj, std::string_view key, KeyInError naming = KeyInError::Named);
std::vector<std::string> required_string_list(const Json& obj, std::string_view key,
                                              KeyInError naming = KeyInError::Named);
std::optional<std::vector<std::string>> optional_string_list(const Json& obj, std::string_view key,
                                                             KeyInError naming = KeyInError::Named);

}  // namespace host::fields
