// UTF-8 checks shared by every reader of outside bytes.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace host {

// Length of the well-formed UTF-8 sequence starting at `text[i]`, or 0 when
// it is not one (overlong forms, surrogates and values past U+10FFFF count as
// malformed).
std::size_t utf8_sequence_length(std::string_view text, std::size_t i);

bool is_valid_utf8(std::string_view text);

// True when every character of the text has the Unicode White_Space
// property (so the empty text is blank); malformed UTF-8 is not blank.
bool is_unicode_blank(std::string_view text);

// Replaces every byte that does not start a well-formed sequence with U+FFFD.
std::string lossy_utf8(std::string_view text);

// Writes every byte that does not start a well-formed sequence as \xNN
// (two lower-case hexadecimal digits); well-formed text is kept as it is.
std::string escape_invalid_utf8(std::string_view text);

}  // namespace host
