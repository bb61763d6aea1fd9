// Times and identifiers shared by every table.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace quillvane::db {

// Whole seconds since the Unix epoch, truncated (never rounded).
std::int64_t current_timestamp();

// A new time-ordered identifier: UUID version 7 in its 36-character
// lower-case hyphenated form.
std::string new_uuid_v7();

// The quoted form of a text in debug records: double quotes around it, with
// quotes, backslashes and control characters escaped so that a value can
// never break a log line.
std::string debug_quote(std::string_view text);

}  // namespace quillvane::db
