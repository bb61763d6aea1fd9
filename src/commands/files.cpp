// "add_file", "get_file", "delete_file": copies of added files in the
// application's storage and their rows in the table files.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <glib.h>

#include <cerrno>
#include <filesystem>
#include <optional>

#include "host/crypto.hpp"
#include "host/log.hpp"
#include "src/commands/command.hpp"
#include "src/contracts/file_model.hpp"
#include "src/db/file_storage.hpp"
#include "src/db/repositories/files_repository.hpp"
#include "src/db/utils.hpp"

namespace quillvane::commands {

namespace {

namespace fs = std::filesystem;
using contracts::FileModel;
using db::FilesRepository;

constexpr const char* kTarget = "app_lib::commands::files";
const host::ArgReader<std::string> kString = host::read_string;

// The repository, or nothing when the database cannot be reached; each
// command reports that in its own words.
host::Async<std::optional<FilesRepository>> open_repository() {
  std::optional<FilesRepository> repo;
  try {
    repo.emplace(co_await FilesRepository::create());
  } catch (const std::exception&) {
  }
  co_return repo;
}

// The row with this id, if any; a failed lookup is reported as `failure`.
host::Async<std::optional<FileModel>> find_file(FilesRepository& repo, const std::string& file_id,
                                                const char* failure) {
  std::optional<FileModel> found;
  bool failed = false;
  try {
    found = co_await repo.find_by_id(file_id);
  } catch (const std::exception&) {
    failed = true;
  }
  if (failed) throw CommandError(failure);
  co_return found;
}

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

// Unicode White_Space, as the id check treats it.
bool is_blank(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    auto c = static_cast<unsigned char>(s[i]);
    std::uint32_t cp;
    std::size_t n;
    if (c < 0x80) cp = c, n = 1;
    else if ((c & 0xE0) == 0xC0 && i + 1 < s.size()) cp = ((c & 0x1F) << 6) | (s[i + 1] & 0x3F), n = 2;
    else if ((c & 0xF0) == 0xE0 && i + 2 < s.size())
      cp = ((c & 0x0F) << 12) | ((s[i + 1] & 0x3F) << 6) | (s[i + 2] & 0x3F), n = 3;
    else return false;
    bool ws = (cp >= 0x09 && cp <= 0x0D) || cp == 0x20 || cp == 0x85 || cp == 0xA0 || cp == 0x1680 ||
              (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F || cp == 0x205F ||
              cp == 0x3000;
    if (!ws) return false;
    i += n;
  }
  return true;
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
// On failure the partial copy is removed and the error text is answered.
CopyResult copy_and_hash(const fs::path& source, const fs::path& dest) {
  Fd in(::open(source.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  struct stat st {};
  if (in.fd < 0 || ::fstat(in.fd, &st) != 0 || !S_ISREG(st.st_mode)) throw CommandError("Failed to read file contents");
  int flags = ::fcntl(in.fd, F_GETFL);
  if (flags >= 0) ::fcntl(in.fd, F_SETFL, flags & ~O_NONBLOCK);

  Fd out(::open(dest.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, st.st_mode & 07777 & ~S_ISUID & ~S_ISGID));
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

host::Async<Json> add_file(const host::CommandMessage& m) {
  auto request = host::required_arg<contracts::FileUploadRequest>(m, "request", contracts::read_file_upload_request);

  auto data_dir = data_directory(m);
  if (!data_dir) throw CommandError("Failed to get application data directory");
  const fs::path root = db::files_root(*data_dir);
  std::error_code ec;
  fs::create_directories(root / "documents", ec);
  if (ec) throw CommandError("Failed to create documents directory");
  fs::create_directories(root / "images", ec);
  if (ec) throw CommandError("Failed to create images directory");

  const std::string id = db::new_uuid_v7();
  const fs::path source(request.file_path);
  const std::string file_type = db::file_type_for(source);
  if (id.empty()) throw CommandError("File ID cannot be empty");
  if (file_type.empty()) throw CommandError("File type cannot be empty");
  if (!id_chars_ok(id)) throw CommandError("File ID contains invalid characters: " + id);

  const fs::path dest = root / std::string(db::storage_folder_for(file_type)) / db::stored_name_for(id, source);
  CopyResult copied = copy_and_hash(source, dest);

  auto now = db::current_timestamp();
  FileModel model{id,
                  request.original_name,
                  // A path that is not UTF-8 is recorded with replacement characters.
                  Json(dest.string()).dump(-1, ' ', false, Json::error_handler_t::replace),
                  file_type,
                  copied.size,
                  db::mime_type_for_path(dest),
                  copied.hash,
                  now,
                  now,
                  "pending",
                  std::nullopt};
  model.file_path = Json::parse(model.file_path).get<std::string>();

  // From here on a failure removes the copy: a failed add stores nothing.
  std::optional<FilesRepository> repo = co_await open_repository();
  if (!repo) {
    remove_copy(dest);
    throw CommandError("Failed to intialise file repository");
  }
  bool inserted = false;
  try {
    co_await repo->insert(std::move(model));
    inserted = true;
  } catch (const std::exception&) {
  }
  if (!inserted) {
    remove_copy(dest);
    throw CommandError("Failed to insert file into database");
  }
  co_return id;
}

host::Async<Json> get_file(const host::CommandMessage& m) {
  auto file_id = host::required_arg(m, "fileId", kString);
  if (is_blank(file_id)) throw CommandError("File id cannot be empty");
  std::optional<FilesRepository> repo = co_await open_repository();
  if (!repo) throw CommandError("Failed to intialise file repository");
  std::optional<FileModel> found = co_await find_file(*repo, file_id, "Failed to retrieve file from database");
  if (!found) co_return nullptr;
  co_return contracts::to_json(*found);
}

host::Async<Json> delete_file(const host::CommandMessage& m) {
  auto file_id = host::required_arg(m, "fileId", kString);
  if (is_blank(file_id)) throw CommandError("File id cannot be empty");
  std::optional<FilesRepository> repo = co_await open_repository();
  if (!repo) throw CommandError("Failed to initialise file repository");
  std::optional<FileModel> found = co_await find_file(*repo, file_id, "failed to retrieve file from database");
  if (!found) throw CommandError("File not found with id: " + file_id);
  bool failed = false;
  try {
    co_await repo->remove(file_id);
  } catch (const std::exception&) {
    failed = true;
  }
  if (failed) throw CommandError("Failed to delete file from database");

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
