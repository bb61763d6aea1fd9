/*
 * Implements the process-test helpers. It reads files and environment variables, polls a condition
 * every 50 ms, probes the program's single-instance lock with a non-blocking flock, and scans
 * /proc to find a process's child.
 */
#include "support/files.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

namespace qvtest {

std::string read_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  // A file that cannot be opened leaves the stream empty, so the result is "".
  out << in.rdbuf();
  return out.str();
}

std::string env(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

bool eventually(const std::function<bool()>& check, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    // The check runs before the deadline test, so it runs at least once even with a zero timeout.
    if (check()) return true;
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

bool wait_until_program_ended() {
  const std::string runtime = env("XDG_RUNTIME_DIR");
  if (runtime.empty()) return false;
  const std::string lock = runtime + "/com.quillvane.app.lock";
  return eventually(
      [&] {
        // A lock file that cannot be opened counts as "program ended".
        int fd = ::open(lock.c_str(), O_RDWR | O_CLOEXEC);
        if (fd < 0) return true;
        // If a non-blocking exclusive lock succeeds, no process holds it. Closing the descriptor
        // releases it again at once.
        bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
        ::close(fd);
        return free;
      },
      std::chrono::seconds(30));
}

pid_t child_of(pid_t parent) {
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    // Skips non-numeric entries such as "self".
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    // "pid (comm) state ppid ...": comm may hold blanks, so read after its ')'.
    std::string stat = read_text(entry.path() / "stat");
    auto close = stat.rfind(')');
    if (close == std::string::npos) continue;
    char state = 0;
    long ppid = 0;
    // For "123 (my prog) S 45 …", scanning after the last ')' reads state S and parent 45. The
    // first match in directory order is returned.
    if (std::sscanf(stat.c_str() + close + 1, " %c %ld", &state, &ppid) == 2 && ppid == parent)
      return static_cast<pid_t>(std::stol(name));
  }
  return 0;
}

}  // namespace qvtest
