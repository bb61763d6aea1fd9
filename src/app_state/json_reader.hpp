// The settings reader: a JSON parser that keeps where each value ended, so a
// fault in a settings file is reported with its line and column, and a small
// record decoder on top of it shared by the settings files and the records
// that arrive as command arguments.
#pragma once
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/json.hpp"

namespace quillvane::settings {

// A fault in the text or in a record. `what()` is the full description
// ("missing field `completions` at line 1 column 2"); texts from the input are
// never quoted in it, except enum names, which are escaped.
struct ReadError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct JsonNode {
  enum class Kind { Null, Bool, Number, String, Array, Object };
  Kind kind = Kind::Null;
  bool boolean = false;
  std::string text;  // a string's value, or a number's literal text
  std::vector<JsonNode> items;
  std::vector<std::pair<std::string, JsonNode>> members;
  // 1-based position of the value's last character; 0 when the value did not
  // come from text (a command argument), and then no position is reported.
  std::size_t line = 0, column = 0;

  const JsonNode* find(std::string_view key) const;
};

// Parses the whole text as exactly one JSON value (white space around it only).
// Refuses a repeated key in any object.
JsonNode parse_with_positions(std::string_view text);

// The same tree, without positions, from an already parsed value.
JsonNode from_json(const host::Json& value);

// "<message> at line L column C", or the message alone without a position.
[[noreturn]] void fail_at(const JsonNode& node, const std::string& message);

// What the value is, as the reader names it in "invalid type: <...>".
std::string describe(const JsonNode& node);

// Readers of single values.
double read_f64(const JsonNode& node);
std::uint64_t read_u64(const JsonNode& node);
bool read_bool(const JsonNode& node);
std::string read_text(const JsonNode& node);

// Decodes one record given as an object (keys by name, unknown keys ignored)
// or as an array of its values in table order. Fields are read in table order
// through `field(name, required)`, which answers the node or nullptr when an
// optional field is absent or null.
class RecordReader {
 public:
  // `min_len` lets trailing optional fields be left out of the array form.
  RecordReader(const JsonNode& node, std::string_view record_name, std::size_t field_count,
               std::size_t min_len);
  // A required field answers its node (a null there fails in the value's
  // reader); an optional one answers nullptr when it is absent or null.
  const JsonNode* field(std::string_view name, bool required);

 private:
  const JsonNode& node_;
  std::string record_name_;
  std::size_t field_count_;
  std::size_t next_ = 0;
};

// The text as a debug form would quote it: in double quotes, with quote,
// backslash and every control character escaped, so a value placed in a log
// line can never start a new line or fake another record.
std::string debug_quoted(std::string_view text);

}  // namespace quillvane::settings
