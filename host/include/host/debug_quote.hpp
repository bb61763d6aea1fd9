// The quoted form of a text in debug records and log lines: double quotes
// around it, with quote, backslash and control characters escaped so that a
// value taken from outside can never break a log line or fake another record.
#pragma once
#include <string>
#include <string_view>

namespace host {

struct DebugQuoteStyle {
  // NUL as \0 (otherwise \u{0}, like any other control character).
  bool nul_as_backslash_zero = true;
  // U+0085, U+2028 and U+2029 as \u{85}, \u{2028}, \u{2029}: they end a line
  // for some readers of the log too.
  bool escape_unicode_line_breaks = false;
  // Longer texts keep their first bytes (never half a UTF-8 sequence) and
  // are marked after the closing quote: "abc…"… [cut: 10485760 bytes in all].
  std::size_t max_bytes = 4096;
};

// "text" with \" \\ \n \r \t escaped, and every other control character
// (and DEL) as \u{hex}.
std::string debug_quote(std::string_view text, DebugQuoteStyle style = {});

// debug_quote for a text that may hold any bytes, such as a file name: every
// byte that is not part of well-formed UTF-8 is written as \xNN, so the
// result is valid UTF-8 and still says which bytes were there.
std::string debug_quote_bytes(std::string_view text);

// The error for a path that would have to become text (JSON for the page, a
// persisted record, a report) but is not valid UTF-8: JSON cannot carry it,
// and with U+FFFD in place of its bad bytes it would name another file.
// `The path "/home/u/only\xe9.txt" is not valid UTF-8`; with `via`, the path
// that led there through a link: `The path "/home/u/link.txt" leads to
// "/home/u/only\xe9.txt", which is not valid UTF-8`.
std::string not_utf8_path_error(std::string_view path, std::string_view via = {});

// The first bytes of `text`, at most `limit`, ending on a UTF-8 sequence's
// boundary.
std::string_view utf8_prefix(std::string_view text, std::size_t limit);
// What follows a text that was cut: "… [cut: N bytes in all]".
std::string cut_marker(std::size_t whole_size);

}  // namespace host
