/*
 * Renders text as a double-quoted, escaped string for messages. Long text is cut on a character
 * boundary and followed by the whole size in bytes. debug_quote_bytes additionally marks invalid
 * UTF-8, and not_utf8_path_error wraps it in a path error.
 */
#include "host/debug_quote.hpp"

#include <fmt/format.h>

#include "host/utf8.hpp"

namespace host {

std::string_view utf8_prefix(std::string_view text, std::size_t limit) {
  if (text.size() <= limit) return text;
  // Reached only when text is longer than limit, so text[limit] exists. With "abc€" (€ = E2 82 AC)
  // and limit 4, byte 0x82 is a continuation byte, so n backs up to 3 and the result is "abc". The
  // loop takes at most three steps, the longest tail of a UTF-8 sequence.
  std::size_t n = limit;
  // Step back over continuation bytes so that no sequence is split.
  for (int k = 0; k < 3 && n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80; ++k) --n;
  return text.substr(0, n);
}

std::string cut_marker(std::size_t whole_size) { return fmt::format("… [cut: {} bytes in all]", whole_size); }

std::string debug_quote(std::string_view whole, DebugQuoteStyle style) {
  std::string_view text = whole;
  if (text.size() > style.max_bytes) text = utf8_prefix(text, style.max_bytes);
  std::string out;
  out.reserve(text.size() + 2);
  out.push_back('"');
  for (std::size_t i = 0; i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (style.escape_unicode_line_breaks) {
      // U+0085 (C2 85) and U+2028/U+2029 (E2 80 A8/A9) match only as whole byte sequences. A
      // sequence truncated at the end falls through and its bytes are copied as they are.
      if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x85) {
        out += "\\u{85}";
        ++i;
        continue;
      }
      if (c == 0xE2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80 &&
          (static_cast<unsigned char>(text[i + 2]) == 0xA8 || static_cast<unsigned char>(text[i + 2]) == 0xA9)) {
        out += static_cast<unsigned char>(text[i + 2]) == 0xA8 ? "\\u{2028}" : "\\u{2029}";
        i += 2;
        continue;
      }
    }
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c == '\0' && style.nul_as_backslash_zero) out += "\\0";
        else if (c < 0x20 || c == 0x7F) out += fmt::format("\\u{{{:x}}}", c);
        else out.push_back(static_cast<char>(c));
    }
  }
  out.push_back('"');
  // Only a cut text is shorter than whole; the marker goes after the closing quote and reports the
  // uncut size.
  if (text.size() < whole.size()) out += cut_marker(whole.size());
  return out;
}

std::string debug_quote_bytes(std::string_view text) {
  // Quoted first: a backslash of the text is doubled, so the \xNN added
  // afterwards cannot be mistaken for part of the name.
  return escape_invalid_utf8(debug_quote(text));
}

std::string not_utf8_path_error(std::string_view path, std::string_view via) {
  // An empty via names path alone; otherwise via is the path given and path is where it leads.
  if (via.empty()) return fmt::format("The path {} is not valid UTF-8", debug_quote_bytes(path));
  return fmt::format("The path {} leads to {}, which is not valid UTF-8", debug_quote_bytes(via),
                     debug_quote_bytes(path));
}

}  // namespace host
