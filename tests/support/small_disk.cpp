/*
 * Makes small tmpfs file systems for full-disk tests. small_disk_unavailable forks a child that
 * tries enter_and_mount on a throwaway folder, reports any failure back through a pipe and caches
 * the answer for the process. run_on_small_disk calls enter_and_mount in the calling process
 * itself, so it requires a single-threaded process, then runs the body, unmounts and exits;
 * fill_disk then uses up the mounted space. Set-up failures end the process with status 2, test
 * failures with 1.
 */
#include "support/small_disk.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

namespace qvtest {

namespace {

// The whole text must go out in one write call; a short write counts as failure.
bool write_proc(const char* file, const std::string& text) {
  int fd = ::open(file, O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  ::close(fd);
  return ok;
}

// Reads errno at call time, so it must be called before anything else can change errno.
std::string errno_text(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

// A mount namespace of this process's own (as root; otherwise inside a user
// namespace that maps the user to itself), with a tmpfs of `bytes` on `dir`.
// Only system calls, so it may run in a child forked from a threaded process.
std::optional<std::string> enter_and_mount(const std::filesystem::path& dir, std::size_t bytes) {
  // As root the mount namespace is unshared directly; otherwise a new user namespace grants the
  // right to mount.
  if (::unshare(CLONE_NEWNS) != 0) {
    // Read before the user namespace exists, since inside it the ids stay unmapped until the maps
    // are written.
    const uid_t uid = ::geteuid();
    const gid_t gid = ::getegid();
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return errno_text("unshare");
    char map[64];
    // One line "inside outside count" mapping the id to itself: uid 1000 gives "1000 1000 1".
    std::snprintf(map, sizeof map, "%u %u 1", unsigned(uid), unsigned(uid));
    // setgroups is denied first, as an unprivileged process may not write gid_map otherwise.
    if (!write_proc("/proc/self/setgroups", "deny") || !write_proc("/proc/self/uid_map", map))
      return errno_text("uid_map");
    std::snprintf(map, sizeof map, "%u %u 1", unsigned(gid), unsigned(gid));
    if (!write_proc("/proc/self/gid_map", map)) return errno_text("gid_map");
  }
  // Nothing mounted here may reach the namespace this one was copied from.
  if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return errno_text("mount --make-rprivate");
  const std::string options = "size=" + std::to_string(bytes) + ",mode=0700";
  if (::mount("tmpfs", dir.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0)
    return errno_text("mount tmpfs");
  return std::nullopt;
}

// Returns -1 when no "Threads:" line is found; std::stoi skips the whitespace after the colon.
int thread_count() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("Threads:", 0) == 0) return std::stoi(line.substr(8));
  return -1;
}

// Returns an empty path on failure, leaving mkdtemp's errno for the caller's message.
std::filesystem::path fresh_folder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "qv-small-disk-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) return {};
  return pattern;
}

}  // namespace

std::optional<std::string> small_disk_unavailable() {
  // Computed once per process; every later call returns the cached answer.
  static const std::optional<std::string> answer = []() -> std::optional<std::string> {
    const auto dir = fresh_folder();
    if (dir.empty()) return errno_text("mkdtemp");
    int pipe_fds[2];
    if (::pipe(pipe_fds) != 0) return errno_text("pipe");
    pid_t pid = ::fork();
    if (pid == 0) {
      ::close(pipe_fds[0]);
      auto why = enter_and_mount(dir, 64 * 1024);
      // Only a failure sends text; a successful child sends nothing and exits 0.
      if (why) (void)!::write(pipe_fds[1], why->data(), why->size());
      ::_exit(why ? 1 : 0);
    }
    ::close(pipe_fds[1]);
    std::string why;
    char buf[256];
    // Reads until end of file, which comes once the child's write end closes at its exit, since
    // the parent closed its own copy above.
    for (ssize_t n; (n = ::read(pipe_fds[0], buf, sizeof buf)) > 0;) why.append(buf, std::size_t(n));
    ::close(pipe_fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    std::error_code ec;
    // The mount existed only in the child's namespace, so here the folder is empty and can be
    // removed.
    std::filesystem::remove(dir, ec);
    if (pid < 0) return errno_text("fork");
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return std::nullopt;
    return "cannot mount a small tmpfs here (" + (why.empty() ? std::string("the probe failed") : why) + ")";
  }();
  return answer;
}

void run_on_small_disk(std::size_t bytes, const std::function<void(const std::filesystem::path&)>& body) {
  // Threads started earlier would not see the new mount namespace.
  if (int threads = thread_count(); threads != 1) {
    std::fprintf(stdout, "run_on_small_disk: the process already has %d threads\n", threads);
    std::fflush(stdout);
    ::_exit(2);
  }
  const auto dir = fresh_folder();
  auto why = dir.empty() ? std::optional<std::string>(errno_text("mkdtemp")) : enter_and_mount(dir, bytes);
  if (why) {
    std::fprintf(stdout, "run_on_small_disk: %s\n", why->c_str());
    std::fflush(stdout);
    ::_exit(2);
  }
  body(dir);
  // Collects the failures recorded by `body` in this process, before the exit code is chosen.
  const bool failed = ::testing::Test::HasFailure();
  std::fflush(stdout);
  ::umount2(dir.c_str(), MNT_DETACH);
  std::error_code ec;
  std::filesystem::remove(dir, ec);
  ::_exit(failed ? 1 : 0);
}

void fill_disk(const std::filesystem::path& file) {
  int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0) << std::strerror(errno);
  // Large writes first, then single bytes, until not even one fits.
  const std::string block(64 * 1024, 'f');
  // Sizes halve from 65536 down to 1; each is written until a write falls short, so the last loop
  // ends only when not one byte fits.
  for (std::size_t size = block.size(); size > 0; size /= 2) {
    for (;;) {
      ssize_t n = ::write(fd, block.data(), size);
      if (n < 0 && errno == EINTR) continue;
      if (n < static_cast<ssize_t>(size)) break;
    }
  }
  ::fsync(fd);
  ::close(fd);
}

}  // namespace qvtest
