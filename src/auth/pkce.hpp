// The values of one PKCE sign-in attempt (RFC 7636, method S256).
#pragma once
#include <string>
#include <string_view>

namespace quillvane::auth {

inline constexpr std::string_view kVerifierAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~";
inline constexpr std::string_view kStateAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

// `length` characters, each drawn uniformly from `alphabet` by the operating
// system's secure generator.
std::string random_string(std::string_view alphabet, std::size_t length);

std::string make_code_verifier();  // 128 characters
std::string make_state();          // 32 characters
// base64url (unpadded) of SHA-256 of the verifier: 43 characters.
std::string code_challenge(std::string_view verifier);

}  // namespace quillvane::auth
