// Verification of minisign signatures (Ed25519; the prehashed "ED" form
// signs the BLAKE2b-512 hash of the file, the legacy "Ed" form the file itself).
#pragma once
#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace quillvane::update {

struct MinisignPublicKey {
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 32> key{};
};

// Reads a public key given as the base64 text of a minisign public key file
// (its comment line and its key line), as the file text itself, or as the
// bare key line. Returns nullopt when it is none of these.
std::optional<MinisignPublicKey> parse_public_key(std::string_view text);

// Checks `signature` (the text of a .minisig file, or its base64 encoding)
// against `data`: key id, the signature over the data, and the global
// signature over the trusted comment. Returns the reason on failure.
std::optional<std::string> verify(const MinisignPublicKey& key, std::string_view data, std::string_view signature);

// The same for the file at `path`, read from disk as it will be installed:
// the prehashed form is hashed in pieces, the legacy form (which signs the
// bytes themselves) is verified over a read-only mapping of the file, so
// neither holds a copy of the file in memory.
std::optional<std::string> verify_file(const MinisignPublicKey& key, const std::filesystem::path& path,
                                       std::string_view signature);

}  // namespace quillvane::update
