// The program's one family of JSON readers. The value readers turn one JSON
// value into a C++ value or throw JsonError with the JSON reader's text
// ("invalid type: ..., expected ..."). Everything that reads a member builds
// on them and only adds where the value was found: a command's or facility
// operation's argument ("invalid args `key` for command `cmd`: ...", see
// host/command.hpp) or a member of a record the program reads (requests
// from the page, answers of outside services), below: "missing field `key`",
// and the value reader's text followed by " for key `key`" when the record's
// texts name the key.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/json.hpp"

namespace host {

std::string read_string(const Json& v);
long long read_i64(const Json& v);
// A negative integer is "invalid value: integer `-1`, expected u64".
unsigned long long read_u64(const Json& v);
// Resource ids: above 2^32 - 1 is "invalid value: integer `N`, expected u32".
std::uint32_t read_u32(const Json& v);
bool read_bool(const Json& v);

}  // namespace host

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
