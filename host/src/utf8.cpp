/*
 * Validates, inspects and repairs UTF-8 text. Every function walks the text with
 * utf8_sequence_length, which decodes one sequence and answers 0 for anything not well-formed. The
 * repairing functions copy the valid sequences and substitute each byte that starts none.
 */
#include "host/utf8.hpp"

namespace host {

// Expects i below text.size(). Answers 0 for a stray continuation byte, a lead byte of 0xF8 or
// above, a truncated or broken sequence, an overlong form, a surrogate or a value past 0x10FFFF.
std::size_t utf8_sequence_length(std::string_view text, std::size_t i) {
  auto c = static_cast<unsigned char>(text[i]);
  std::size_t len = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
  if (len <= 1) return len;
  if (i + len > text.size()) return 0;
  // Keeps the lead byte's payload bits: 0x1F for two bytes, 0x0F for three, 0x07 for four. So
  // "\xC0\x80" decodes to 0 in two bytes and is refused as overlong.
  unsigned cp = c & (0x7Fu >> len);
  for (std::size_t k = 1; k < len; ++k) {
    auto cc = static_cast<unsigned char>(text[i + k]);
    if ((cc & 0xC0) != 0x80) return 0;
    cp = cp << 6 | (cc & 0x3Fu);
  }
  if ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000) || cp > 0x10FFFF ||
      (cp >= 0xD800 && cp <= 0xDFFF))
    return 0;
  return len;
}

bool is_valid_utf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    std::size_t len = utf8_sequence_length(text, i);
    if (len == 0) return false;
    i += len;
  }
  return true;
}

// True for empty text. False for any invalid sequence or any code point outside the Unicode
// White_Space set listed below.
bool is_unicode_blank(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    std::size_t len = utf8_sequence_length(text, i);
    if (len == 0) return false;
    auto c = static_cast<unsigned char>(text[i]);
    char32_t cp = c & (0x7Fu >> (len == 1 ? 0 : len));
    for (std::size_t k = 1; k < len; ++k) cp = cp << 6 | (static_cast<unsigned char>(text[i + k]) & 0x3Fu);
    bool space = (cp >= 0x09 && cp <= 0x0D) || cp == 0x20 || cp == 0x85 || cp == 0xA0 || cp == 0x1680 ||
                 (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F || cp == 0x205F ||
                 cp == 0x3000;
    if (!space) return false;
    i += len;
  }
  return true;
}

namespace {

// Copies the valid sequences of `text` and hands each byte that starts no
// valid sequence to `bad`, which appends what stands for it.
template <typename OnBadByte>
std::string replace_invalid_bytes(std::string_view text, OnBadByte bad) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    if (std::size_t len = utf8_sequence_length(text, i)) {
      out.append(text.substr(i, len));
      i += len;
    } else {
      // Only this one byte is replaced and the scan resumes at the next, so a truncated "\xE2\x82"
      // gets two replacements.
      bad(out, static_cast<unsigned char>(text[i]));
      ++i;
    }
  }
  return out;
}

}  // namespace

std::string lossy_utf8(std::string_view text) {
  return replace_invalid_bytes(text, [](std::string& out, unsigned char) { out += "\xEF\xBF\xBD"; });
}

std::string escape_invalid_utf8(std::string_view text) {
  static constexpr char kDigits[] = "0123456789abcdef";
  return replace_invalid_bytes(text, [](std::string& out, unsigned char c) {
    out += "\\x";
    out += kDigits[c >> 4];
    out += kDigits[c & 0xF];
  });
}

}  // namespace host
