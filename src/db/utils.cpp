/*
 * Clock and identifier helpers for every table. Both current_timestamp and new_uuid_v7 read
 * system_clock, so they follow changes to the wall clock, and debug_quote hands its text to the
 * host's quoting.
 */
#include "src/db/utils.hpp"

#include <fmt/format.h>

#include <chrono>
#include <cstring>
#include <mutex>

#include "host/crypto.hpp"
#include "host/debug_quote.hpp"

namespace quillvane::db {

std::int64_t current_timestamp() {
  auto since = std::chrono::system_clock::now().time_since_epoch();
  // duration_cast truncates toward zero; a clock before 1970 gives a negative value.
  return std::chrono::duration_cast<std::chrono::seconds>(since).count();
}

std::string new_uuid_v7() {
  auto ms = static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
          .count());
  std::string random = host::crypto::random_bytes(10);
  unsigned char b[16];
  // The first six bytes hold the milliseconds big-endian: 0x0123456789AB becomes 01 23 45 67 89
  // AB. Identifiers from different milliseconds therefore sort as text in creation order while the
  // clock does not go back.
  for (int i = 0; i < 6; ++i) b[i] = static_cast<unsigned char>(ms >> (8 * (5 - i)));
  std::memcpy(b + 6, random.data(), 10);
  // Only the version nibble and the two variant bits overwrite random bits, which leaves 74 of
  // them.
  b[6] = static_cast<unsigned char>(0x70 | (b[6] & 0x0F));  // version 7
  b[8] = static_cast<unsigned char>(0x80 | (b[8] & 0x3F));  // RFC 9562 variant
  std::string hex = host::crypto::hex(b, 16);
  // The 32 hex digits are grouped 8-4-4-4-12.
  return hex.substr(0, 8) + "-" + hex.substr(8, 4) + "-" + hex.substr(12, 4) + "-" + hex.substr(16, 4) + "-" +
         hex.substr(20, 12);
}

std::string debug_quote(std::string_view text) { return host::debug_quote(text); }

}  // namespace quillvane::db
