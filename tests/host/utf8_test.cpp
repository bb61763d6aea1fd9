/*
 * Runs byte strings through is_valid_utf8, lossy_utf8 and is_unicode_blank. Each case states the
 * expected validity, the lossy replacement and the blankness.
 */
#include <gtest/gtest.h>

#include "host/utf8.hpp"

TEST(Utf8, ValidityAndLossyReplacement) {
  struct Case {
    std::string bytes;
    bool valid;
    std::string lossy;
  } cases[] = {
      {"plain", true, "plain"},
      {"\xC3\xA9t\xC3\xA9", true, "\xC3\xA9t\xC3\xA9"},
      {"\xF0\x9F\x98\x80", true, "\xF0\x9F\x98\x80"},
      {"a\xFFz", false, "a\xEF\xBF\xBDz"},
      {"\xC0\xAF", false, "\xEF\xBF\xBD\xEF\xBF\xBD"},          // overlong "/"
      {"\xED\xA0\x80", false, "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // surrogate
      {"\xF4\x90\x80\x80", false, "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // past U+10FFFF
      {"end\xE2\x82", false, "end\xEF\xBF\xBD\xEF\xBF\xBD"},  // cut short
  };
  // Valid input must come back unchanged from lossy_utf8. Each invalid case gives the exact
  // replaced output, so the number of replacement characters per bad sequence is checked too.
  for (const auto& c : cases) {
    EXPECT_EQ(host::is_valid_utf8(c.bytes), c.valid) << c.bytes;
    EXPECT_EQ(host::lossy_utf8(c.bytes), c.lossy) << c.bytes;
  }
}

// The empty string counts as blank. NUL, malformed bytes and characters outside White_Space do
// not.
TEST(Utf8, UnicodeBlank) {
  struct Case {
    std::string text;
    bool blank;
  } cases[] = {
      {"", true},
      {" \t\n\r\v\f", true},
      {"\xC2\xA0\xE2\x80\x80\xE2\x80\x8A\xE2\x80\xA8\xE3\x80\x80\xC2\x85", true},  // NBSP, en quad, hair, LS, ideographic, NEL
      {" x ", false},
      {"\xE2\x80\x8B", false},  // zero-width space is not White_Space
      {"\xC2", false},          // malformed
      {std::string(1, '\0'), false},
  };
  for (const auto& c : cases) EXPECT_EQ(host::is_unicode_blank(c.text), c.blank) << c.text;
}
