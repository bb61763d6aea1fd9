/*
 * Checks the standard and URL-safe base64 encoders against fixed vectors, and that one decoder
 * reads both forms.
 */
#include <gtest/gtest.h>

#include <stdexcept>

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
  // The standard form is padded and the URL form is not, so "f" gives "Zg==" and "Zg", and the
  // decoder must turn both back into "f".
  for (const auto& c : cases) {
    EXPECT_EQ(host::crypto::base64(c.bytes), c.standard) << c.bytes;
    EXPECT_EQ(host::crypto::base64url(c.bytes), c.url) << c.bytes;
    EXPECT_EQ(host::crypto::base64_decode(c.standard), c.bytes) << c.standard;
    EXPECT_EQ(host::crypto::base64_decode(c.url), c.bytes) << c.url;
  }
  // A character outside both alphabets, padding in the middle or at the start, and a space each
  // make the decoder throw.
  for (const char* bad : {"Zm9v!", "Zm=9v", "Zm 9v", "=Zm9v"})
    EXPECT_THROW(host::crypto::base64_decode(bad), std::runtime_error) << bad;
}
