// File helpers shared by every settings and store file.
#pragma once
#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <variant>

namespace host::fs {

// Writes `content` to a temporary file in the same directory (with `mode`,
// 0600 unless said otherwise), flushes it and renames it over `path`, so a
// crash never leaves a broken or empty file. Returns the error text, or
// nullopt on success.
std::optional<std::string> write_file_atomic(const std::filesystem::path& path, std::string_view content,
                                             mode_t mode = 0600);

// The same for a settings file that the user may keep elsewhere and link
// into place (a dotfiles folder): when `path` is a symbolic link, or a chain
// of them, that ends in an existing regular file, the content goes to that
// file (the temporary name beside it, renamed over it) and the links stay
// as they are. Anything else at `path` (a dangling link, a link to a FIFO or
// a device) is replaced as write_file_atomic replaces it.
std::optional<std::string> write_file_atomic_through_link(const std::filesystem::path& path,
                                                          std::string_view content, mode_t mode = 0600);

// The regular file that the symbolic link at `path` leads to, through any
// chain of links (a relative one taken from its own folder); nullopt when
// `path` is no link, or leads to nothing, or to something other than a
// regular file.
std::optional<std::filesystem::path> linked_regular_file(const std::filesystem::path& path);

// The same for a file the user owns: an existing file keeps its permission
// bits, a new one gets `new_mode` less the process's file-creation mask.
// Anything at `path` that is not a regular file (a link included) is left
// alone and refused with "not a regular file". A failed write (a full disk)
// leaves the old file whole.
std::optional<std::string> replace_regular_file(const std::filesystem::path& path, std::string_view content,
                                                mode_t new_mode = 0644);

// The name of the temporary file an atomic write uses beside its target:
// ".qv-" and 16 random lower-case hexadecimal digits and ".tmp", 24 bytes
// whatever the target is called, so that any name the file system takes for
// the target (up to 255 bytes) can be written.
std::string temporary_name();
// True for a name temporary_name() makes: what a write cut short by a kill
// leaves behind.
bool is_temporary_name(std::string_view name);

// Makes the folder `dir` and whatever of its path is missing. The folders
// from `own` down to `dir` (`own` is `dir` itself or a folder above it) are
// the program's own and are made with mode 0700, so that none of them is
// ever open to others, not even until a later tightening; folders above
// `own` (~/.local/share in an empty home) get the usual mode. Folders that
// exist are left as they are. Answers the error, or an empty one.
std::error_code create_private_directories(const std::filesystem::path& own, const std::filesystem::path& dir);

// Reads a whole file; nullopt when it cannot be read.
std::optional<std::string> read_file(const std::filesystem::path& path);

// What reading a file that must be a regular one found.
struct RegularRead {
  enum class Status { ok, missing, not_regular, failed };
  Status status = Status::failed;
  std::string content;  // when ok
  std::string error;    // when failed: the system's text
};

// What a read does with a symbolic link in the last component of the path.
enum class FinalLink {
  refuse,  // the link itself is not_regular
  follow,  // a link (or chain of links) to a regular file reads that file
};

// Reads the regular file at `path` without an open that could block (a FIFO
// without a writer, a device): a FIFO, a device, a socket or a folder there
// is not_regular, and none of them is read. A link there is not_regular too,
// unless `final_link` is follow and it leads to a regular file; a link to
// anything else (nothing at all included) is not_regular and is never
// opened. A file of more than `max_bytes` is not read either: failed, with
// an error saying how large it may be.
RegularRead read_regular_file(const std::filesystem::path& path,
                              std::uintmax_t max_bytes = std::numeric_limits<std::uintmax_t>::max(),
                              FinalLink final_link = FinalLink::refuse);

// Moves whatever sits at `path` (a file, a folder, a FIFO, a link itself,
// never what a link points to) to a new name beside it that says why it is
// there: "<name>.damaged-<UTC time, 20260307T080509Z>", with "-2", "-3", ...
// after it when that name is taken. Nothing is ever replaced. Answers the
// new path, or the error text when it could not be moved.
std::variant<std::filesystem::path, std::string> keep_aside(const std::filesystem::path& path);

// The same for a file the program writes itself and could not use (a
// settings, store or scope file): the next save would write over it, so it
// is kept under its new name first, and one ERROR record under `log_target`
// names both paths and `why` (or says that it could not be moved).
void keep_damaged_file(std::string_view log_target, const std::filesystem::path& path, std::string_view why);

// Reads such a file of the program's own, at most `max_bytes`: what
// read_regular_file answers with links followed to a regular file (users keep
// settings in a dotfiles folder and link them into place), except that
// whatever is there but cannot be read (a link to anything but a regular
// file, a FIFO, a device, a folder, a file too large or unreadable) has
// already been kept aside with keep_damaged_file when this returns (a link
// as the link: what it leads to is never moved). `error` then says why.
RegularRead read_own_file(std::string_view log_target, const std::filesystem::path& path,
                          std::uintmax_t max_bytes);

}  // namespace host::fs
