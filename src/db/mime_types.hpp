// The table from file extension to media type compiled into the program, so
// that the answer never depends on what the machine happens to have installed.
#pragma once
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace quillvane::db {

struct MimeEntry {
  std::string_view extension;  // lower case, no dot
  std::string_view mime_type;
};

extern const MimeEntry kMimeTable[];
extern const std::size_t kMimeTableSize;

// The media type of an extension, matched without regard to case; nullopt
// when the table has no row for it.
std::optional<std::string> mime_type_for_extension(std::string_view extension);

}  // namespace quillvane::db
