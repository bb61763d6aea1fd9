// Hashes, encodings and the secure random generator (OpenSSL).
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace host::crypto {

std::vector<std::uint8_t> sha256(std::string_view data);
std::string sha256_hex(std::string_view data);  // lower-case, 64 characters
std::string hex(const std::uint8_t* data, std::size_t size);
std::string base64(std::string_view data);        // standard, padded
std::string base64url(std::string_view data);     // URL-safe, unpadded
std::string base64_decode(std::string_view text);  // throws std::runtime_error on bad input
// Strict standard base64 (alphabet "+/", padded to a multiple of four, no
// white space); nullopt when `text` is not in that form.
std::optional<std::string> base64_decode_standard(std::string_view text);
// Cryptographically secure random bytes; throws std::runtime_error on failure.
std::string random_bytes(std::size_t count);

// Incremental SHA-256 for streamed data.
class Sha256 {
 public:
  Sha256();
  ~Sha256();
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;
  void update(const void* data, std::size_t size);
  std::string hex_digest();  // finishes the hash

 private:
  void* ctx_;
};

}  // namespace host::crypto
