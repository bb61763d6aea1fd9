/*
 * Checks the base64 coders: encoders for the standard and URL-safe alphabets, and a lenient
 * decoder that takes either alphabet with or without padding and throws on anything else. It also
 * checks a strict decoder that takes only standard padded text and otherwise answers with an empty
 * optional. Long inputs check that encoding and strict decoding round-trip across the coder's
 * slice boundaries.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "host/crypto.hpp"

// RFC 4648 section 10 vectors, both alphabets, with and without padding.
TEST(Base64, EncodesAndDecodesBothAlphabets) {
  struct Case {
    std::string bytes, standard, url;
  } cases[] = {
      {"", "", ""},
      {"f", "Zg==", "Zg"},
      {"fo", "Zm8=", "Zm8"},
      {"foo", "Zm9v", "Zm9v"},
      {"foob", "Zm9vYg==", "Zm9vYg"},
      {"fooba", "Zm9vYmE=", "Zm9vYmE"},
      {"foobar", "Zm9vYmFy", "Zm9vYmFy"},
      {"\xfb\xff\xbf", "+/+/", "-_-_"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(host::crypto::base64(c.bytes), c.standard) << c.bytes;
    EXPECT_EQ(host::crypto::base64url(c.bytes), c.url) << c.bytes;
    EXPECT_EQ(host::crypto::base64_decode(c.standard), c.bytes) << c.standard;
    EXPECT_EQ(host::crypto::base64_decode(c.url), c.bytes) << c.url;
  }
  // Refused: a character outside both alphabets, padding before the end, a space, and padding at
  // the start.
  for (const char* bad : {"Zm9v!", "Zm=9v", "Zm 9v", "=Zm9v"})
    EXPECT_THROW(host::crypto::base64_decode(bad), std::runtime_error) << bad;
}

namespace {

using host::crypto::base64;
using host::crypto::base64_decode_standard;

// The strict reader behind the binary file operations.
TEST(Base64, RefusesWhatIsNotStandardPaddedBase64) {
  // Each breaks a rule of the strict reader. The length must be a multiple of four, padding may
  // only be the last one or two characters of a full group, and only the standard alphabet is
  // allowed, with no whitespace or trailing characters.
  for (const char* bad : {"Zg", "Zg=", "Zm9", "Z===", "====", "Zg==Zg==", "Z=g=", "-_8=", "Zm9v\n", " Zm9v", "Zm 9v",
                          "Zm9v=", "Zm9v*A=="}) {
    EXPECT_FALSE(base64_decode_standard(bad).has_value()) << bad;
  }
  // Built with an explicit length, so the decoded NUL byte is compared instead of being lost to a
  // literal.
  EXPECT_EQ(base64_decode_standard(std::string("AA==")), std::string(1, '\0'));
  EXPECT_EQ(base64_decode_standard("Zm9vYmE="), std::string("fooba"));
  EXPECT_EQ(base64_decode_standard("+/+/"), std::string("\xfb\xff\xbf"));
}

TEST(Base64, LongInputCrossesTheSliceBoundariesIntact) {
  // Lengths around the coder's slice size, with every byte value in them.
  for (std::size_t size : {std::size_t(3 * 64 * 1024 - 1), std::size_t(3 * 64 * 1024), std::size_t(3 * 64 * 1024 + 2),
                           std::size_t(1000003)}) {
    std::string data(size, '\0');
    // i / 256 shifts the pattern on each 256-byte run, so every byte value appears and the runs
    // are not all alike.
    for (std::size_t i = 0; i < size; ++i) data[i] = char((i * 7 + i / 256) & 0xff);
    auto text = base64(data);
    // Four characters per started group of three bytes. Example: 196607 bytes make 65536 groups,
    // the last holding 2 bytes, so 262144 characters.
    ASSERT_EQ(text.size(), (size + 2) / 3 * 4);
    EXPECT_EQ(text.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/="),
              std::string::npos);
    auto back = base64_decode_standard(text);
    ASSERT_TRUE(back.has_value()) << size;
    EXPECT_TRUE(*back == data) << size;
  }
}

}  // namespace
