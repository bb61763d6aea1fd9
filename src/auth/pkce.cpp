#include "src/auth/pkce.hpp"

#include "host/crypto.hpp"

namespace quillvane::auth {

std::string random_string(std::string_view alphabet, std::size_t length) {
  // Bytes at or above the largest multiple of the alphabet size are dropped,
  // so every character is equally likely.
  const unsigned n = unsigned(alphabet.size());
  const unsigned limit = 256 / n * n;
  std::string out;
  out.reserve(length);
  while (out.size() < length) {
    std::string bytes = host::crypto::random_bytes(length - out.size() + 16);
    for (unsigned char b : bytes) {
      if (b >= limit) continue;
      out.push_back(alphabet[b % n]);
      if (out.size() == length) break;
    }
  }
  return out;
}

std::string make_code_verifier() { return random_string(kVerifierAlphabet, 128); }

std::string make_state() { return random_string(kStateAlphabet, 32); }

std::string code_challenge(std::string_view verifier) {
  auto digest = host::crypto::sha256(verifier);
  return host::crypto::base64url(std::string_view(reinterpret_cast<const char*>(digest.data()), digest.size()));
}

}  // namespace quillvane::auth
