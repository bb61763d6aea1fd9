#include <gtest/gtest.h>

#include <string>

#include "host/debug_quote.hpp"

using namespace std::string_literals;

// Each style the records use: a log line must never be split or faked by a
// value, whichever style quotes it.
TEST(DebugQuote, EscapesEveryLineBreakingByteInEachStyle) {
  const host::DebugQuoteStyle plain{};
  const host::DebugQuoteStyle nul_generic{.nul_as_backslash_zero = false};
  const host::DebugQuoteStyle unicode{.escape_unicode_line_breaks = true};
  struct Case {
    std::string in;
    host::DebugQuoteStyle style;
    std::string out;
  } cases[] = {
      {"", plain, R"("")"},
      {"a\"b\\c", plain, R"("a\"b\\c")"},
      {"x\ny\rz\tw", plain, R"("x\ny\rz\tw")"},
      {"a\0b"s, plain, R"("a\0b")"},
      {"a\0b"s, nul_generic, R"("a\u{0}b")"},
      {"\x01\x1b\x7f", plain, R"("\u{1}\u{1b}\u{7f}")"},
      {"caf\xc3\xa9", plain, "\"caf\xc3\xa9\""},
      // Unicode line breaks pass through unless the style escapes them.
      {"a\xc2\x85" "b\xe2\x80\xa8" "c\xe2\x80\xa9", plain, "\"a\xc2\x85" "b\xe2\x80\xa8" "c\xe2\x80\xa9\""},
      {"a\xc2\x85" "b\xe2\x80\xa8" "c\xe2\x80\xa9", unicode, R"("a\u{85}b\u{2028}c\u{2029}")"},
      // A cut-off sequence at the end is left as it is.
      {"a\xe2\x80", unicode, "\"a\xe2\x80\""},
      {"a\xc2", unicode, "\"a\xc2\""},
      // Long values keep their first bytes, never half a sequence, and say how long they were.
      {std::string(5000, 'a'), plain, "\"" + std::string(4096, 'a') + "\"… [cut: 5000 bytes in all]"},
      {std::string(4096, 'a'), plain, "\"" + std::string(4096, 'a') + "\""},
      {std::string(4095, 'a') + "\xc3\xa9!", plain, "\"" + std::string(4095, 'a') + "\"… [cut: 4098 bytes in all]"},
      {"abcdef", {.max_bytes = 3}, "\"abc\"… [cut: 6 bytes in all]"},
  };
  for (const auto& c : cases) EXPECT_EQ(host::debug_quote(c.in, c.style), c.out) << c.in;
}

// A file name may hold any bytes: quoted for an error or a record, the bytes
// that are not UTF-8 show as \xNN and the text stays valid UTF-8. A name that
// itself holds a backslash and "xe9" stays told apart from the byte 0xE9.
TEST(DebugQuote, BytesThatAreNotUtf8ShowAsHexEscapes) {
  struct Case {
    std::string in;
    std::string out;
  } cases[] = {
      {"/home/u/only\xe9.txt", R"("/home/u/only\xe9.txt")"},
      {"/home/u/only\\xe9.txt", R"("/home/u/only\\xe9.txt")"},
      {"caf\xc3\xa9", "\"caf\xc3\xa9\""},
      {"\xff\xfe\xc3", R"("\xff\xfe\xc3")"},
      {"\xc0\xaf", R"("\xc0\xaf")"},  // an overlong "/" is two bad bytes, not a separator
      {"line\n\xe9", R"("line\n\xe9")"},
  };
  for (const auto& c : cases) EXPECT_EQ(host::debug_quote_bytes(c.in), c.out) << c.in;

  EXPECT_EQ(host::not_utf8_path_error("/home/u/only\xe9.txt"), R"(The path "/home/u/only\xe9.txt" is not valid UTF-8)");
  EXPECT_EQ(host::not_utf8_path_error("/home/u/caf\xe9", "/home/u/link"),
            R"(The path "/home/u/link" leads to "/home/u/caf\xe9", which is not valid UTF-8)");
}
