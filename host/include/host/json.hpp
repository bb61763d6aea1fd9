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

// Parses `text` as one JSON value. Unlike nlohmann's default reader it
// refuses a duplicate key in any object ("duplicate field `x`"), and trailing
// text after the value. The error texts never quote the input, so secrets in
// the text cannot leak through them.
Json parse_strict(std::string_view text);

// The JSON reader's description of a value that does not fit a type, in the
// form "invalid type: <what it is>, expected <what was wanted>".
std::string describe_invalid_type(const Json& value, std::string_view expected);

}  // namespace host
