// "add_file", "get_file", "delete_file": copies of added files in the
// application's storage and their rows in the table files.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <glib.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <optional>

#include "host/app.hpp"
#include "host/crypto.hpp"
#include "host/debug_quote.hpp"
#include "host/log.hpp"
#include "host/utf8.hpp"
#include "src/commands/command.hpp"
#include "src/contracts/file_model.hpp"
#include "src/db/db_path.hpp"
#include "src/db/file_storage.hpp"
#include "src/db/private_storage.hpp"
#include "src/db/repositories/files_repository.hpp"
#include "src/db/utils.hpp"

namespace quillvane::commands {

namespace {

namespace fs = std::filesystem;
using contracts::FileModel;
using db::FilesRepository;

constexpr const char* kTarget = "app_lib::commands::files";
const host::ArgReader<std::string> kString = host::read_string;

// The application data directory: the App's when there is one, otherwise the
// folder of the database file (the same place; unit tests run without an App).
std::optional<fs::path> data_directory(const host::CommandMessage& m) {
  if (m.app) {
    try {
      auto dir = m.app->dirs().data;
      if (!dir.empty()) return dir;
    } catch (const std::exception&) {
    }
    return std::nullopt;
  }
  if (auto path = db::db_path()) return path->parent_path();
  return std::nullopt;
}

// Letters and digits of any script, and "-". Generated ids always pass;
// the check guards the one value that becomes a path component.
bool id_chars_ok(std::string_view id) {
  for (std::size_t i = 0; i < id.size(); ++i) {
    auto c = static_cast<unsigned char>(id[i]);
    if (c == '-' || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) continue;
    if (c < 0x80) return false;
    // Non-ASCII: accept alphanumerics by Unicode property.
    gunichar u = g_utf8_get_char_validated(id.data() + i, static_cast<gssize>(id.size() - i));
    if (u == static_cast<gunichar>(-1) || u == static_cast<gunichar>(-2)) return false;
    if (!g_unichar_isalnum(u)) return false;
    i = static_cast<std::size_t>(g_utf8_next_char(id.data() + i) - id.data()) - 1;
  }
  return true;
}

struct Fd {
  int fd = -1;
  explicit Fd(int f) : fd(f) {}
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

bool write_all(int fd, const char* p, std::size_t n) {
  while (n > 0) {
    ssize_t w = ::write(fd, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += w;
    n -= static_cast<std::size_t>(w);
  }
  return true;
}

struct CopyResult {
  std::string hash;
  std::int64_t size = 0;
};

// Copies a regular file in one pass, hashing the very bytes it writes, so the
// recorded hash always describes the stored copy. Anything but a regular file
// (directory, device, socket, pipe) is refused before a byte is read; a pipe
// is opened non-blocking so that a missing writer cannot stall the command.
// The copy is flushed to disk before it is reported, since its row will
// vouch for it. On failure the partial copy is removed and the error text is
// answered.
CopyResult copy_and_hash(const fs::path& source, const fs::path& dest) {
  // The system would open the text before a NUL while the extension rules
  // classify the text after it: such a path names no file we could store.
  if (source.native().find('\0') != std::string::npos) throw CommandError("Failed to read file contents");
  Fd in(::open(source.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  struct stat st {};
  if (in.fd < 0 || ::fstat(in.fd, &st) != 0 || !S_ISREG(st.st_mode)) throw CommandError("Failed to read file contents");
  int flags = ::fcntl(in.fd, F_GETFL);
  if (flags >= 0) ::fcntl(in.fd, F_SETFL, flags & ~O_NONBLOCK);

  // The library is the user's alone: a copy is private whatever its source
  // allowed others.
  Fd out(::open(dest.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, db::kStoredCopyMode));
  if (out.fd < 0) throw CommandError("Failed to copy file to storage");
  auto fail = [&](const char* text) {
    std::error_code ec;
    fs::remove(dest, ec);
    return CommandError(text);
  };

  host::crypto::Sha256 sha;
  std::vector<char> buf(256 * 1024);
  for (;;) {
    ssize_t r = ::read(in.fd, buf.data(), buf.size());
    if (r < 0) {
      if (errno == EINTR) continue;
      throw fail("Failed to read file contents");
    }
    if (r == 0) break;
    sha.update(buf.data(), static_cast<std::size_t>(r));
    if (!write_all(out.fd, buf.data(), static_cast<std::size_t>(r))) throw fail("Failed to copy file to storage");
  }
  if (::fsync(out.fd) != 0) throw fail("Failed to copy file to storage");
  if (::close(out.fd) != 0) {
    out.fd = -1;
    throw fail("Failed to copy file to storage");
  }
  out.fd = -1;

  struct stat copied {};
  if (::stat(dest.c_str(), &copied) != 0) throw fail("Failed to get file metadata");
  return CopyResult{sha.hex_digest(), static_cast<std::int64_t>(copied.st_size)};
}

void remove_copy(const fs::path& dest) {
  std::error_code ec;
  fs::remove(dest, ec);
}

#pragma GCC diagnostic push
// GCC 12 (-Wmismatched-new-delete) pairs the aligned_alloc that Asio's
// recycling operator new of an awaitable frame inlines to with that frame's
// own class operator delete, which it does not inline (it recycles the block
// or frees it with free). The two do belong together: the warning is a false
// positive of GCC on coroutine frames, raised where it inlines only the one.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
host::Async<Json> add_file(const host::CommandMessage& m) {
  auto request = host::required_arg<contracts::FileUploadRequest>(m, "request", contracts::read_file_upload_request);

  auto data_dir = data_directory(m);
  if (!data_dir) throw CommandError("Failed to get application data directory");
  const fs::path root = db::files_root(*data_dir);
  if (!db::create_private_directories(*data_dir, root / "documents"))
    throw CommandError("Failed to create documents directory");
  if (!db::create_private_directories(*data_dir, root / "images"))
    throw CommandError("Failed to create images directory");

  const std::string id = db::new_uuid_v7();
  const fs::path source(request.file_path);
  const std::string file_type = db::file_type_for(source);
  if (id.empty()) throw CommandError("File ID cannot be empty");
  if (file_type.empty()) throw CommandError("File type cannot be empty");
  if (!id_chars_ok(id)) throw CommandError("File ID contains invalid characters: " + id);

  const fs::path folder = root / std::string(db::storage_folder_for(file_type));
  const std::string stored_name = db::stored_name_for(id, source);
  const fs::path dest = folder / stored_name;
  // The row answers this path to the page as JSON text: a data directory
  // whose path is not UTF-8 could only be named with U+FFFD in it, which is
  // another file. Nothing is copied and nothing is recorded.
  if (!host::is_valid_utf8(dest.native())) throw CommandError(host::not_utf8_path_error(dest.native()));
  // The copy keeps a temporary name until its row is in: a kill before that
  // leaves only a name that start-up recognises and clears (or, when the row
  // made it, renames; see finish_unfinished_copies).
  const fs::path partial = folder / db::partial_name_for(stored_name);
  CopyResult copied = copy_and_hash(source, partial);

  auto now = db::current_timestamp();
  FileModel model{id,
                  request.original_name,
                  db::path_text(dest),
                  file_type,
                  copied.size,
                  db::mime_type_for_path(dest),
                  copied.hash,
                  now,
                  now,
                  "pending",
                  std::nullopt};

  // From here on a failure removes the copy: a failed add stores nothing.
  std::optional<CommandError> failure;
  std::optional<FilesRepository> repo;
  try {
    FilesRepository opened = co_await open_repository<FilesRepository>("Failed to intialise file repository");
    repo.emplace(std::move(opened));
    co_await step(repo->insert(std::move(model)), "Failed to insert file into database");
  } catch (const CommandError& e) {
    failure = e;
  }
  if (failure) {
    remove_copy(partial);
    throw *failure;
  }
  if (::rename(partial.c_str(), dest.c_str()) != 0) {
    // The row must not outlive the copy it names; when it cannot go, the
    // copy keeps its temporary name and start-up finishes it.
    bool removed = false;
    try {
      removed = !(co_await repo->remove(id)).disk_full;
    } catch (const std::exception&) {
    }
    if (removed) remove_copy(partial);
    throw CommandError("Failed to copy file to storage");
  }
  co_return id;
}
#pragma GCC diagnostic pop

host::Async<Json> get_file(const host::CommandMessage& m) {
  auto file_id = host::required_arg(m, "fileId", kString);
  if (host::is_unicode_blank(file_id)) throw CommandError("File id cannot be empty");
  auto repo = co_await open_repository<FilesRepository>("Failed to intialise file repository");
  auto found = co_await step(repo.find_by_id(file_id), "Failed to retrieve file from database");
  if (!found) co_return nullptr;
  co_return contracts::to_json(*found);
}

constexpr const char* kDeleteFailed = "Failed to delete file from database";
constexpr const char* kDiskFull = "Failed to delete file from database: the disk is full";
constexpr const char* kDiskFullCopyGone =
    "Failed to delete file from database: the disk is full; its stored copy is removed and the deletion finishes "
    "at the next start";
// Released to make room for a delete only when the copy frees at least this
// much: a delete's log frames take a few pages. A smaller copy would be lost
// for nothing, so the disk-full answer then leaves everything as it was.
constexpr std::int64_t kRoomForADelete = 64 * 1024;

// The row's stored copy when it lies in this program's storage under a name
// made for this very id: only such a copy is ever released before its row.
std::optional<fs::path> own_copy(const std::optional<fs::path>& data_dir, const FileModel& row) {
  if (!data_dir) return std::nullopt;
  const fs::path stored(row.file_path);
  const fs::path root = db::files_root(*data_dir);
  if (stored.parent_path() != root / "documents" && stored.parent_path() != root / "images") return std::nullopt;
  const std::string name = stored.filename().string();
  if (!db::is_stored_name(name) || db::id_of_stored_name(name) != row.id) return std::nullopt;
  return stored;
}

void sync_directory(const fs::path& dir) {
  Fd d(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (d.fd >= 0) ::fsync(d.fd);
}

// Frees the space of the row's copy for its own deletion. The copy is first
// renamed to its deletion name, so that from then on the deletion is decided
// and the next start finishes it, whatever happens; then its bytes are
// released. Answers the deletion name, or nothing when nothing was changed.
std::optional<fs::path> release_copy(const fs::path& copy) {
  struct stat st {};
  if (::lstat(copy.c_str(), &st) != 0 || !S_ISREG(st.st_mode) ||
      static_cast<std::int64_t>(st.st_blocks) * 512 < kRoomForADelete)
    return std::nullopt;
  const fs::path marked = copy.parent_path() / db::deletion_name_for(copy.filename().string());
  if (::rename(copy.c_str(), marked.c_str()) != 0) return std::nullopt;
  sync_directory(copy.parent_path());
  if (::truncate(marked.c_str(), 0) != 0) {
    ::rename(marked.c_str(), copy.c_str());
    return std::nullopt;
  }
  return marked;
}

host::Async<Json> delete_file(const host::CommandMessage& m) {
  auto file_id = host::required_arg(m, "fileId", kString);
  if (host::is_unicode_blank(file_id)) throw CommandError("File id cannot be empty");
  auto repo = co_await open_repository<FilesRepository>("Failed to initialise file repository");
  auto found = co_await step(repo.find_by_id(file_id), "failed to retrieve file from database");
  if (!found) throw CommandError("File not found with id: " + file_id);
  const auto own = own_copy(data_directory(m), *found);

  auto deleted = co_await step(repo.remove(file_id), kDeleteFailed);
  if (deleted.disk_full) {
    // The user deletes to make room: the copy's own space lets its row go.
    auto marked = own ? release_copy(*own) : std::nullopt;
    if (!marked) throw CommandError(kDiskFull);
    deleted = co_await step(repo.remove(file_id), kDeleteFailed);
    if (deleted.disk_full) {
      host::log::warn(kTarget, "The disk is full: the row of file {} goes at the next start", file_id);
      throw CommandError(kDiskFullCopyGone);
    }
    std::error_code ec;
    fs::remove(*marked, ec);
    host::log::debug(kTarget, "Successfully deleted file with id: {}", file_id);
    co_return nullptr;
  }

  // What an earlier deletion cut short by a full disk left of the copy.
  if (own) {
    std::error_code ec;
    fs::remove(own->parent_path() / db::deletion_name_for(own->filename().string()), ec);
  }
  const fs::path stored(found->file_path);
  std::error_code ec;
  if (fs::exists(stored, ec)) {
    if (!fs::remove(stored, ec) || ec) throw CommandError("Failed to delete physical file: " + found->file_path);
    host::log::debug(kTarget, "Successfully deleted file with id: {}", file_id);
  }
  co_return nullptr;
}

}  // namespace

std::vector<CommandSpec> file_commands() {
  return {{"add_file", add_file}, {"get_file", get_file}, {"delete_file", delete_file}};
}

}  // namespace quillvane::commands
