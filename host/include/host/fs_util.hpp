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

// The same for a file the user owns: an existing file keeps its permission
// bits, a new one gets `new_mode` less the process's file-creation mask.
// Anything at `path` that is not a regular file (a link included) is left
// alone and refused with "not a regular file". A failed write (a full disk)
// leaves the old file whole.
std::optional<std::string> replace_regular_file(const std::filesystem::path& path, std::string_view content,
                                                mode_t new_mode = 0644);

// Reads a whole file; nullopt when it cannot be read.
std::optional<std::string> read_file(const std::filesystem::path& path);

// What reading a file that must be a regular one found.
struct RegularRead {
  enum class Status { ok, missing, not_regular, failed };
  Status status = Status::failed;
  std::string content;  // when ok
  std::string error;    // when failed: the system's text
};

// Reads the regular file at `path` without following a link in its last
// component and without an open that could block (a FIFO without a writer,
// a device): a link, a FIFO, a device, a socket or a folder there is
// not_regular, and none of them is read.
RegularRead read_regular_file(const std::filesystem::path& path);

}  // namespace host::fs
