/*
 * Checks host::is_valid_utf8 and host::lossy_utf8 against one table: each case gives the input
 * bytes, whether they are valid, and the exact bytes the lossy conversion must produce, so valid
 * input has to come back unchanged.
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
  for (const auto& c : cases) {
    // Streaming the bytes names the failing case; EXPECT does not stop the loop, so both checks
    // run for every case.
    EXPECT_EQ(host::is_valid_utf8(c.bytes), c.valid) << c.bytes;
    EXPECT_EQ(host::lossy_utf8(c.bytes), c.lossy) << c.bytes;
  }
}
