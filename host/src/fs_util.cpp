#include "host/fs_util.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>

#include "host/crypto.hpp"
#include "host/log.hpp"

namespace host::fs {

namespace {

std::string errno_text() { return std::strerror(errno); }

// The temporary file is created with `create_mode` (less the umask), then
// set to `exact_mode` when one is given; written, flushed and renamed over
// `path`. On any failure it is removed, and `path` is untouched.
std::optional<std::string> write_via_temporary(const std::filesystem::path& path, std::string_view content,
                                               mode_t create_mode, std::optional<mode_t> exact_mode) {
  auto tmp = path.parent_path() / temporary_name();
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, create_mode);
  if (fd < 0) return errno_text();
  auto fail = [&] {
    std::string err = errno_text();
    ::close(fd);
    ::unlink(tmp.c_str());
    return err;
  };
  if (exact_mode && ::fchmod(fd, *exact_mode) != 0) return fail();
  const char* p = content.data();
  std::size_t left = content.size();
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail();
    }
    p += n;
    left -= std::size_t(n);
  }
  if (::fsync(fd) != 0) return fail();
  if (::close(fd) != 0) {
    std::string err = errno_text();
    ::unlink(tmp.c_str());
    return err;
  }
  if (::rename(tmp.c_str(), path.c_str()) != 0) {
    std::string err = errno_text();
    ::unlink(tmp.c_str());
    return err;
  }
  return std::nullopt;
}

constexpr std::string_view kTemporaryPrefix = ".qv-";
constexpr std::string_view kTemporarySuffix = ".tmp";
constexpr std::size_t kTemporaryDigits = 16;

}  // namespace

std::string temporary_name() {
  auto random = crypto::random_bytes(kTemporaryDigits / 2);
  return std::string(kTemporaryPrefix) +
         crypto::hex(reinterpret_cast<const std::uint8_t*>(random.data()), random.size()) +
         std::string(kTemporarySuffix);
}

bool is_temporary_name(std::string_view name) {
  if (name.size() != kTemporaryPrefix.size() + kTemporaryDigits + kTemporarySuffix.size() ||
      !name.starts_with(kTemporaryPrefix) || !name.ends_with(kTemporarySuffix))
    return false;
  auto digits = name.substr(kTemporaryPrefix.size(), kTemporaryDigits);
  return digits.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

std::optional<std::string> write_file_atomic(const std::filesystem::path& path, std::string_view content,
                                             mode_t mode) {
  // Set explicitly: the process umask must not narrow an executable's mode.
  return write_via_temporary(path, content, 0600, mode != 0600 ? std::optional<mode_t>(mode) : std::nullopt);
}

std::error_code create_private_directories(const std::filesystem::path& own, const std::filesystem::path& dir) {
  const auto base = own.has_filename() ? own : own.parent_path();  // "a/b/" is the folder b
  const auto below = dir.lexically_relative(base);
  if (below.empty()) return std::make_error_code(std::errc::invalid_argument);  // not below `own`
  std::error_code ec;
  if (base.has_parent_path()) std::filesystem::create_directories(base.parent_path(), ec);
  if (ec) return ec;
  // One mkdir per folder with its final mode: no moment at the umask's mode.
  auto make = [](const std::filesystem::path& folder) -> std::error_code {
    if (::mkdir(folder.c_str(), 0700) == 0) return {};
    std::error_code exists(errno, std::generic_category());
    if (errno != EEXIST) return exists;
    std::error_code ignored;
    return std::filesystem::is_directory(folder, ignored) ? std::error_code{} : exists;
  };
  if (auto err = make(base)) return err;
  auto at = base;
  for (const auto& part : below) {
    if (part.empty() || part == ".") continue;
    if (part == "..") return std::make_error_code(std::errc::invalid_argument);  // not below `own`
    at /= part;
    if (auto err = make(at)) return err;
  }
  return {};
}

std::optional<std::filesystem::path> linked_regular_file(const std::filesystem::path& path) {
  // The kernel's own limit on links followed in one lookup.
  constexpr int kMaxLinks = 40;
  std::filesystem::path at = path;
  for (int links = 0; links <= kMaxLinks; ++links) {
    struct stat st {};
    if (::lstat(at.c_str(), &st) != 0) return std::nullopt;
    if (S_ISREG(st.st_mode)) {
      if (links == 0) return std::nullopt;  // no link: the file itself
      return at;
    }
    if (!S_ISLNK(st.st_mode)) return std::nullopt;
    std::error_code ec;
    auto target = std::filesystem::read_symlink(at, ec);
    if (ec || target.empty()) return std::nullopt;
    // Not normalised: "folder/../x" must go where the kernel goes when
    // "folder" is itself a link.
    at = target.is_absolute() ? target : at.parent_path() / target;
  }
  return std::nullopt;
}

std::optional<std::string> write_file_atomic_through_link(const std::filesystem::path& path,
                                                          std::string_view content, mode_t mode) {
  return write_file_atomic(linked_regular_file(path).value_or(path), content, mode);
}

std::optional<std::string> replace_regular_file(const std::filesystem::path& path, std::string_view content,
                                                mode_t new_mode) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0) {
    if (!S_ISREG(st.st_mode)) return std::string("not a regular file");
    // Written as the old file was, less the set-id bits a write would clear.
    return write_via_temporary(path, content, 0600, st.st_mode & 0777);
  }
  if (errno != ENOENT) return errno_text();
  return write_via_temporary(path, content, new_mode, std::nullopt);
}

std::optional<std::string> read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream ss;
  ss << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return ss.str();
}

RegularRead read_regular_file(const std::filesystem::path& path, std::uintmax_t max_bytes, FinalLink final_link) {
  using Status = RegularRead::Status;
  // A link is followed the way a save through it goes (write_file_atomic_through_link),
  // and only when it ends in a regular file, so a link to a device is never
  // opened; the file it leads to is read as any other, its type checked again
  // on the open file. A link that leads elsewhere is not_regular below.
  if (final_link == FinalLink::follow)
    if (auto target = linked_regular_file(path)) return read_regular_file(*target, max_bytes);
  RegularRead out;
  struct stat st {};
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    int err = errno;
    if (err == ENOENT) return {Status::missing, {}, {}};
    // O_NOFOLLOW answers a link with ELOOP; say what is there instead.
    if (::lstat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) return {Status::not_regular, {}, {}};
    return {Status::failed, {}, std::strerror(err)};
  }
  if (::fstat(fd, &st) != 0) {
    std::string err = errno_text();
    ::close(fd);
    return {Status::failed, {}, err};
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    return {Status::not_regular, {}, {}};
  }
  auto too_large = [&] {
    ::close(fd);
    return RegularRead{Status::failed, {}, fmt::format("the file is larger than {} bytes", max_bytes)};
  };
  if (std::uintmax_t(st.st_size) > max_bytes) return too_large();
  // A regular file never blocks; plain reads from here on.
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      std::string err = errno_text();
      ::close(fd);
      return {Status::failed, {}, err};
    }
    if (n == 0) break;
    out.content.append(buf, std::size_t(n));
    // A file that grows while it is read is refused at the limit all the same.
    if (out.content.size() > max_bytes) return too_large();
  }
  ::close(fd);
  out.status = Status::ok;
  return out;
}

namespace {

// Renames `from` to `to` unless something already sits at `to`.
int rename_without_replacing(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return -1;
  // A file system without the flag: look first (a name taken in between is
  // the only thing this cannot see).
  struct stat st {};
  if (::lstat(to.c_str(), &st) == 0) {
    errno = EEXIST;
    return -1;
  }
  return ::rename(from.c_str(), to.c_str());
}

}  // namespace

std::variant<std::filesystem::path, std::string> keep_aside(const std::filesystem::path& path) {
  const auto now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm utc {};
  ::gmtime_r(&now, &utc);
  const std::string base = fmt::format("{}.damaged-{:04}{:02}{:02}T{:02}{:02}{:02}Z", path.filename().string(),
                                       utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min,
                                       utc.tm_sec);
  for (int n = 1; n <= 1000; ++n) {
    auto kept = path.parent_path() / (n == 1 ? base : fmt::format("{}-{}", base, n));
    if (rename_without_replacing(path, kept) == 0) return kept;
    if (errno != EEXIST && errno != ENOTEMPTY) return errno_text();
  }
  return std::string("every name to keep it under is taken");
}

void keep_damaged_file(std::string_view log_target, const std::filesystem::path& path, std::string_view why) {
  auto kept = keep_aside(path);
  if (auto* to = std::get_if<std::filesystem::path>(&kept))
    log::error(log_target, "Kept the damaged file {} as {} ({})", path.string(), to->string(), why);
  else
    log::error(log_target, "Could not keep the damaged file {} aside ({}): {}", path.string(), why,
               std::get<std::string>(kept));
}

RegularRead read_own_file(std::string_view log_target, const std::filesystem::path& path, std::uintmax_t max_bytes) {
  auto read = read_regular_file(path, max_bytes, FinalLink::follow);
  switch (read.status) {
    case RegularRead::Status::ok:
    case RegularRead::Status::missing: break;
    case RegularRead::Status::not_regular:
      read.error = "not a regular file";
      keep_damaged_file(log_target, path, read.error);
      break;
    case RegularRead::Status::failed: keep_damaged_file(log_target, path, read.error); break;
  }
  return read;
}

}  // namespace host::fs
