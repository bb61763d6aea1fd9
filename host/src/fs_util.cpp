#include "host/fs_util.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "host/crypto.hpp"

namespace host::fs {

namespace {

std::string errno_text() { return std::strerror(errno); }

// The temporary file is created with `create_mode` (less the umask), then
// set to `exact_mode` when one is given; written, flushed and renamed over
// `path`. On any failure it is removed, and `path` is untouched.
std::optional<std::string> write_via_temporary(const std::filesystem::path& path, std::string_view content,
                                               mode_t create_mode, std::optional<mode_t> exact_mode) {
  auto dir = path.parent_path();
  auto tmp = dir / ("." + path.filename().string() + ".tmp-" + crypto::hex(
      reinterpret_cast<const std::uint8_t*>(crypto::random_bytes(6).data()), 6));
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

}  // namespace

std::optional<std::string> write_file_atomic(const std::filesystem::path& path, std::string_view content,
                                             mode_t mode) {
  // Set explicitly: the process umask must not narrow an executable's mode.
  return write_via_temporary(path, content, 0600, mode != 0600 ? std::optional<mode_t>(mode) : std::nullopt);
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

RegularRead read_regular_file(const std::filesystem::path& path) {
  using Status = RegularRead::Status;
  RegularRead out;
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
  struct stat st {};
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
  }
  ::close(fd);
  out.status = Status::ok;
  return out;
}

}  // namespace host::fs
