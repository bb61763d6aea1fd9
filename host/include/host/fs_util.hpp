// File helpers shared by every settings and store file.
#pragma once
#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace host::fs {

// Writes `content` to a temporary file in the same directory (with `mode`,
// 0600 unless said otherwise), flushes it and renames it over `path`, so a
// crash never leaves a broken or empty file. Returns the error text, or
// nullopt on success.
std::optional<std::string> write_file_atomic(const std::filesystem::path& path, std::string_view content,
                                             mode_t mode = 0600);

// Reads a whole file; nullopt when it cannot be read.
std::optional<std::string> read_file(const std::filesystem::path& path);

}  // namespace host::fs
