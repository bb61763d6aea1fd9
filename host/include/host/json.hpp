// JSON types and a strict reader shared by the host and the application.
#pragma once
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace host {

// Key order matters on the wire (records are answered with their keys in a
// fixed order), so the ordered flavour is used everywhere.
using Json = nlohmann::ordered_json;

struct JsonError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// How deeply arrays and objects may nest in text read from outside. Copying,
// comparing and writing a value all recurse once per level, so a deeper value
// could exhaust a thread's stack long after it was read; it is refused while
// it is read instead (the settings reader stops at the same depth).
inline constexpr std::size_t kMaxJsonDepth = 128;

// Parses `text` as one JSON value. Unlike nlohmann's default reader it
// refuses a duplicate key in any object ("duplicate field `x`"), trailing
// text after the value, and nesting deeper than `max_depth` ("nested deeper
// than 128 levels"). The reading itself never recurses. The error texts never
// quote the input, so secrets in the text cannot leak through them.
Json parse_strict(std::string_view text, std::size_t max_depth = kMaxJsonDepth);

// The JSON reader's description of a value that does not fit a type, in the
// form "invalid type: <what it is>, expected <what was wanted>".
std::string describe_invalid_type(const Json& value, std::string_view expected);

}  // namespace host
