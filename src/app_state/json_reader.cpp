/*
 * Parses settings text into a JsonNode tree that records where each value ended, builds the same
 * tree without positions from an already parsed host::Json, and decodes single values and records
 * from such trees. Parser is a recursive descent over one string_view with a single cursor `i_`.
 * Each value records its position right after its last character is consumed, so positions are
 * asked for in text order. Every fault throws ReadError from `error_here` or `fail_at`, so no
 * partial tree is ever returned. RecordReader asks for fields one at a time in table order, by
 * index for the array form and by name for the object form.
 */
#include "src/app_state/json_reader.hpp"

#include <fmt/format.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <set>

#include "host/debug_quote.hpp"

namespace quillvane::settings {

namespace {

// Deep nesting would otherwise let a hostile file exhaust the stack.
constexpr int kMaxDepth = 128;

// One Parser per text; `parse_document` is its only entry point and throws on the first fault.
class Parser {
 public:
  explicit Parser(std::string_view text) : s_(text) {}

  // Exactly one value with only white space around it: "1 2" fails with "trailing characters" at
  // the `2`.
  JsonNode parse_document() {
    skip_ws();
    JsonNode root = value(0);
    skip_ws();
    if (i_ < s_.size()) error_here("trailing characters");
    return root;
  }

 private:
  std::string_view s_;
  std::size_t i_ = 0;
  // Line breaks counted so far: every value asks for its position, so
  // counting from the start each time would make reading quadratic. Positions
  // are asked for in text order (an error may step back one character, which
  // costs one recount from the start).
  std::size_t counted_to_ = 0, line_ = 1, line_start_ = 0;

  std::pair<std::size_t, std::size_t> position_of(std::size_t index) {
    std::size_t end = std::min(index, s_.size());
    if (end < counted_to_) counted_to_ = 0, line_ = 1, line_start_ = 0;
    while (counted_to_ < end) {
      const void* nl = std::memchr(s_.data() + counted_to_, '\n', end - counted_to_);
      if (!nl) {
        counted_to_ = end;
        break;
      }
      std::size_t at = std::size_t(static_cast<const char*>(nl) - s_.data());
      ++line_;
      line_start_ = at + 1;
      counted_to_ = at + 1;
    }
    return {line_, index - line_start_ + 1};
  }

  [[noreturn]] void error_here(const std::string& message) {
    // At the end of the text the last character is the place of the fault.
    std::size_t at = i_ < s_.size() ? i_ : (s_.empty() ? 0 : s_.size() - 1);
    auto [line, column] = position_of(at);
    if (s_.empty()) column = 0;
    throw ReadError(fmt::format("{} at line {} column {}", message, line, column));
  }

  // Callers pass `i_ - 1` after consuming the value, so this is the position of its last
  // character, not its first.
  void end_at(JsonNode& node, std::size_t last_index) {
    auto [line, column] = position_of(last_index);
    node.line = line;
    node.column = column;
  }

  // Only the four JSON white-space characters are skipped; a form feed or a byte-order mark is
  // left in place and then fails as "expected value" or "trailing characters".
  void skip_ws() {
    while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\t' || s_[i_] == '\n' || s_[i_] == '\r')) ++i_;
  }

  bool at_end() const { return i_ >= s_.size(); }

  // `depth` counts the containers around this value; only `object` and `array` check it against
  // kMaxDepth.
  JsonNode value(int depth) {
    if (at_end()) error_here("EOF while parsing a value");
    char c = s_[i_];
    switch (c) {
      case '{': return object(depth);
      case '[': return array(depth);
      case '"': {
        JsonNode n;
        n.kind = JsonNode::Kind::String;
        n.text = string();
        end_at(n, i_ - 1);
        return n;
      }
      case 't': return literal("true", JsonNode::Kind::Bool, true);
      case 'f': return literal("false", JsonNode::Kind::Bool, false);
      case 'n': return literal("null", JsonNode::Kind::Null, false);
      default:
        if (c == '-' || (c >= '0' && c <= '9')) return number();
        // error_here never returns, so control cannot fall off the end of the function.
        error_here("expected value");
    }
  }

  // Matches character by character: "tru" at the end reports EOF, and "trux" reports "expected
  // ident" at the `x`.
  JsonNode literal(std::string_view word, JsonNode::Kind kind, bool b) {
    for (char w : word) {
      if (at_end()) error_here("EOF while parsing a value");
      if (s_[i_] != w) error_here("expected ident");
      ++i_;
    }
    JsonNode n;
    n.kind = kind;
    n.boolean = b;
    end_at(n, i_ - 1);
    return n;
  }

  static bool digit(char c) { return c >= '0' && c <= '9'; }

  // Checks the JSON number grammar and keeps the literal text unconverted, so each reader decides
  // between integer and float and checks the range. "01", "-", "1." and "1e+" all fail, and "+1"
  // never gets here: it fails as "expected value".
  JsonNode number() {
    std::size_t start = i_;
    if (s_[i_] == '-') ++i_;
    if (at_end()) error_here("EOF while parsing a value");
    if (s_[i_] == '0') {
      ++i_;
      if (!at_end() && digit(s_[i_])) error_here("invalid number");
    } else if (digit(s_[i_])) {
      while (!at_end() && digit(s_[i_])) ++i_;
    } else {
      error_here("invalid number");
    }
    if (!at_end() && s_[i_] == '.') {
      ++i_;
      if (at_end() || !digit(s_[i_])) error_here("invalid number");
      while (!at_end() && digit(s_[i_])) ++i_;
    }
    if (!at_end() && (s_[i_] == 'e' || s_[i_] == 'E')) {
      ++i_;
      if (!at_end() && (s_[i_] == '+' || s_[i_] == '-')) ++i_;
      if (at_end() || !digit(s_[i_])) error_here("invalid number");
      while (!at_end() && digit(s_[i_])) ++i_;
    }
    JsonNode n;
    n.kind = JsonNode::Kind::Number;
    n.text = std::string(s_.substr(start, i_ - start));
    end_at(n, i_ - 1);
    return n;
  }

  // Exactly four hex digits, most significant first; "00e9" gives 0xE9. On a bad digit the cursor
  // steps back so the error points at that digit.
  unsigned hex4() {
    unsigned v = 0;
    for (int k = 0; k < 4; ++k) {
      if (at_end()) error_here("EOF while parsing a string");
      char c = s_[i_++];
      v <<= 4;
      if (c >= '0' && c <= '9') v |= unsigned(c - '0');
      else if (c >= 'a' && c <= 'f') v |= unsigned(c - 'a' + 10);
      else if (c >= 'A' && c <= 'F') v |= unsigned(c - 'A' + 10);
      else {
        --i_;
        error_here("invalid escape");
      }
    }
    return v;
  }

  // Standard UTF-8 encoding. Example: 0xE9 gives 0xC3 (0xC0 | 3) then 0xA9 (0x80 | 0x29). The
  // largest input is 0x10FFFF, from a surrogate pair.
  static void put_utf8(std::string& out, unsigned cp) {
    if (cp < 0x80) {
      out += char(cp);
    } else if (cp < 0x800) {
      out += char(0xC0 | (cp >> 6));
      out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      out += char(0xE0 | (cp >> 12));
      out += char(0x80 | ((cp >> 6) & 0x3F));
      out += char(0x80 | (cp & 0x3F));
    } else {
      out += char(0xF0 | (cp >> 18));
      out += char(0x80 | ((cp >> 12) & 0x3F));
      out += char(0x80 | ((cp >> 6) & 0x3F));
      out += char(0x80 | (cp & 0x3F));
    }
  }

  // Reads a string starting at its opening quote; leaves i_ after the closing one.
  std::string string() {
    ++i_;
    std::string out;
    while (true) {
      if (at_end()) error_here("EOF while parsing a string");
      unsigned char c = static_cast<unsigned char>(s_[i_]);
      if (c == '"') {
        ++i_;
        return out;
      }
      // Raw control bytes are refused. Bytes 0x80 and above are copied unchanged, so UTF-8
      // validity is not checked here.
      if (c < 0x20) error_here("control character (\\u0000-\\u001F) found while parsing a string");
      if (c != '\\') {
        out += char(c);
        ++i_;
        continue;
      }
      ++i_;
      if (at_end()) error_here("EOF while parsing a string");
      char e = s_[i_++];
      switch (e) {
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        case '/': out += '/'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u': {
          unsigned cp = hex4();
          if (cp >= 0xDC00 && cp <= 0xDFFF) error_here("lone trailing surrogate in hex escape");
          if (cp >= 0xD800 && cp <= 0xDBFF) {
            if (i_ + 1 >= s_.size() || s_[i_] != '\\' || s_[i_ + 1] != 'u')
              error_here("unexpected end of hex escape");
            i_ += 2;
            unsigned low = hex4();
            if (low < 0xDC00 || low > 0xDFFF) error_here("lone leading surrogate in hex escape");
            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
          }
          put_utf8(out, cp);
          break;
        }
        default:
          // Step back onto the escape letter so the error points at it rather than past it.
          --i_;
          error_here("invalid escape");
      }
    }
  }

  // The depth check comes before consuming the bracket. The root is at depth 0, so the 129th
  // nested container (depth 128) is refused.
  JsonNode array(int depth) {
    if (depth >= kMaxDepth) error_here("recursion limit exceeded");
    ++i_;
    JsonNode n;
    n.kind = JsonNode::Kind::Array;
    skip_ws();
    if (!at_end() && s_[i_] == ']') {
      ++i_;
      end_at(n, i_ - 1);
      return n;
    }
    while (true) {
      skip_ws();
      n.items.push_back(value(depth + 1));
      skip_ws();
      if (at_end()) error_here("EOF while parsing a list");
      if (s_[i_] == ',') {
        ++i_;
        skip_ws();
        // "[1,]" is refused, with the error pointing at the `]`.
        if (!at_end() && s_[i_] == ']') error_here("trailing comma");
        continue;
      }
      if (s_[i_] == ']') {
        ++i_;
        end_at(n, i_ - 1);
        return n;
      }
      error_here("expected `,` or `]`");
    }
  }

  // Members keep their text order. `seen` makes a repeated key an error instead of letting the
  // later value override the earlier one.
  JsonNode object(int depth) {
    if (depth >= kMaxDepth) error_here("recursion limit exceeded");
    ++i_;
    JsonNode n;
    n.kind = JsonNode::Kind::Object;
    std::set<std::string> seen;
    skip_ws();
    if (!at_end() && s_[i_] == '}') {
      ++i_;
      end_at(n, i_ - 1);
      return n;
    }
    while (true) {
      skip_ws();
      if (at_end()) error_here("EOF while parsing an object");
      if (s_[i_] != '"') error_here("key must be a string");
      std::string key = string();
      if (!seen.insert(key).second) {
        // Step back onto the key's closing quote so the error points at the key. The key is
        // escaped so a control character in it cannot break the message line.
        --i_;
        error_here(fmt::format("duplicate field `{}`", escape_inner(key)));
      }
      skip_ws();
      if (at_end()) error_here("EOF while parsing an object");
      if (s_[i_] != ':') error_here("expected `:`");
      ++i_;
      skip_ws();
      JsonNode v = value(depth + 1);
      n.members.emplace_back(std::move(key), std::move(v));
      skip_ws();
      if (at_end()) error_here("EOF while parsing an object");
      if (s_[i_] == ',') {
        ++i_;
        skip_ws();
        if (!at_end() && s_[i_] == '}') error_here("trailing comma");
        continue;
      }
      if (s_[i_] == '}') {
        ++i_;
        end_at(n, i_ - 1);
        return n;
      }
      error_here("expected `,` or `}`");
    }
  }

 public:
  // Strips the two enclosing quotes that debug_quoted adds.
  static std::string escape_inner(std::string_view text) {
    std::string q = debug_quoted(text);
    return q.substr(1, q.size() - 2);
  }
};

// A zero line marks a node built by from_json, which carries no position, so nothing is appended.
std::string position_suffix(const JsonNode& node) {
  if (node.line == 0) return {};
  return fmt::format(" at line {} column {}", node.line, node.column);
}

}  // namespace

// Linear scan that returns the first match; parsed objects never repeat a key.
const JsonNode* JsonNode::find(std::string_view key) const {
  for (const auto& [k, v] : members)
    if (k == key) return &v;
  return nullptr;
}

JsonNode parse_with_positions(std::string_view text) { return Parser(text).parse_document(); }

// Positions stay 0 throughout. Any type not listed becomes Null.
JsonNode from_json(const host::Json& value) {
  JsonNode n;
  switch (value.type()) {
    case host::Json::value_t::null: n.kind = JsonNode::Kind::Null; break;
    case host::Json::value_t::boolean:
      n.kind = JsonNode::Kind::Bool;
      n.boolean = value.get<bool>();
      break;
    case host::Json::value_t::number_integer:
      n.kind = JsonNode::Kind::Number;
      n.text = std::to_string(value.get<long long>());
      break;
    case host::Json::value_t::number_unsigned:
      n.kind = JsonNode::Kind::Number;
      n.text = std::to_string(value.get<unsigned long long>());
      break;
    case host::Json::value_t::number_float:
      // Kept as a fraction so an unsigned field refuses it even when integral.
      n.kind = JsonNode::Kind::Number;
      n.text = host::Json(value.get<double>()).dump();
      // Without this, a whole double such as 3 would carry no '.', 'e' or 'E' and would be read as
      // an integer. The text "null" is kept as is, and read_f64 later refuses it.
      if (n.text.find_first_of(".eE") == std::string::npos && n.text != "null") n.text += ".0";
      break;
    case host::Json::value_t::string:
      n.kind = JsonNode::Kind::String;
      n.text = value.get<std::string>();
      break;
    case host::Json::value_t::array:
      n.kind = JsonNode::Kind::Array;
      for (const auto& item : value) n.items.push_back(from_json(item));
      break;
    case host::Json::value_t::object:
      n.kind = JsonNode::Kind::Object;
      for (auto it = value.begin(); it != value.end(); ++it) n.members.emplace_back(it.key(), from_json(it.value()));
      break;
    default: n.kind = JsonNode::Kind::Null; break;
  }
  return n;
}

void fail_at(const JsonNode& node, const std::string& message) { throw ReadError(message + position_suffix(node)); }

namespace {
// "1e3" counts as a floating-point literal here, not as an integer.
bool is_integer_literal(const std::string& t) { return t.find_first_of(".eE") == std::string::npos; }
}  // namespace

// Example: a Number "1.5" is described as "floating point `1.5`", and "7" as "integer `7`".
std::string describe(const JsonNode& node) {
  switch (node.kind) {
    case JsonNode::Kind::Null: return "null";
    case JsonNode::Kind::Bool: return fmt::format("boolean `{}`", node.boolean);
    case JsonNode::Kind::Number:
      return is_integer_literal(node.text) ? fmt::format("integer `{}`", node.text)
                                           : fmt::format("floating point `{}`", node.text);
    case JsonNode::Kind::String: return "string";  // never quoted: it may be a secret
    case JsonNode::Kind::Array: return "sequence";
    case JsonNode::Kind::Object: return "map";
  }
  return "value";
}

double read_f64(const JsonNode& node) {
  if (node.kind != JsonNode::Kind::Number) fail_at(node, fmt::format("invalid type: {}, expected f64", describe(node)));
  double v = 0;
  const char* b = node.text.data();
  const char* e = b + node.text.size();
  auto [p, ec] = std::from_chars(b, e, v);
  // `from_chars` must consume the whole text. "1e400" overflows and is reported as out of range.
  if (ec != std::errc() || p != e || !std::isfinite(v)) fail_at(node, "number out of range");
  return v;
}

// Examples: "-0" gives "invalid type: floating point `-0.0`", "-5" gives "invalid value: integer
// `-5`", "2.0" gives an invalid type, and 2^64 is out of range.
std::uint64_t read_u64(const JsonNode& node) {
  if (node.kind != JsonNode::Kind::Number) fail_at(node, fmt::format("invalid type: {}, expected u64", describe(node)));
  if (!is_integer_literal(node.text)) fail_at(node, fmt::format("invalid type: {}, expected u64", describe(node)));
  if (!node.text.empty() && node.text[0] == '-') {
    // A signed zero is not a non-negative integer either: it reads as a float.
    if (node.text.find_first_not_of("-0") == std::string::npos)
      fail_at(node, fmt::format("invalid type: floating point `{}.0`, expected u64", node.text));
    fail_at(node, fmt::format("invalid value: {}, expected u64", describe(node)));
  }
  std::uint64_t v = 0;
  const char* b = node.text.data();
  const char* e = b + node.text.size();
  auto [p, ec] = std::from_chars(b, e, v);
  if (ec != std::errc() || p != e) fail_at(node, "number out of range");
  return v;
}

bool read_bool(const JsonNode& node) {
  if (node.kind != JsonNode::Kind::Bool) fail_at(node, fmt::format("invalid type: {}, expected a boolean", describe(node)));
  return node.boolean;
}

std::string read_text(const JsonNode& node) {
  if (node.kind != JsonNode::Kind::String) fail_at(node, fmt::format("invalid type: {}, expected a string", describe(node)));
  return node.text;
}

// The array form must hold between `min_len` and `field_count` items. With 3 fields and a minimum
// of 2, [a] fails with "invalid length 1, expected struct X with 3 elements". The object form's
// keys are not checked here. Only a reference to `node` is kept, so the tree must outlive the
// reader.
RecordReader::RecordReader(const JsonNode& node, std::string_view record_name, std::size_t field_count,
                           std::size_t min_len)
    : node_(node), record_name_(record_name), field_count_(field_count) {
  if (node.kind == JsonNode::Kind::Array) {
    std::size_t n = node.items.size();
    if (n < min_len || n > field_count)
      fail_at(node, fmt::format("invalid length {}, expected struct {} with {} elements", n, record_name, field_count));
    return;
  }
  if (node.kind != JsonNode::Kind::Object)
    fail_at(node, fmt::format("invalid type: {}, expected struct {}", describe(node), record_name));
}

// `next_` advances for both forms, so fields must be asked for in table order. An array shorter
// than `field_count` makes trailing optional fields answer nullptr. A missing required field is
// reported at the record node's position.
const JsonNode* RecordReader::field(std::string_view name, bool required) {
  const JsonNode* found = nullptr;
  if (node_.kind == JsonNode::Kind::Array) {
    std::size_t at = next_++;
    if (at < node_.items.size()) found = &node_.items[at];
  } else {
    ++next_;
    found = node_.find(name);
  }
  if (!found) {
    if (required) fail_at(node_, fmt::format("missing field `{}`", name));
    return nullptr;
  }
  if (!required && found->kind == JsonNode::Kind::Null) return nullptr;
  return found;
}

// Forwards to host::debug_quote with both of these options turned on.
std::string debug_quoted(std::string_view text) {
  return host::debug_quote(text, {.nul_as_backslash_zero = true, .escape_unicode_line_breaks = true});
}

}  // namespace quillvane::settings
