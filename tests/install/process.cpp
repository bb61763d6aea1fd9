/*
 * Starts child processes with posix_spawnp. spawn builds the environment from this process's own
 * with a test's changes applied, resolves the program in the changed PATH, reads stdin from
 * /dev/null and writes stdout and stderr to files. run waits for the child and reads those files
 * into a Result; Program keeps the pid and reaps it once, through reap, for running, wait, stop
 * and the destructor.
 */
#include "process.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "support/temp_dir.hpp"

extern char** environ;

namespace qvinstall {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

std::vector<std::string> environment_with(const EnvChanges& changes) {
  std::vector<std::string> out;
  for (char** e = environ; *e; ++e) {
    std::string entry(*e);
    auto name = entry.substr(0, entry.find('='));
    // A changed variable is dropped here and added back below only when it has a value, so
    // {"QUILLVANE_VEC0", nullopt} leaves none.
    if (!changes.count(name)) out.push_back(entry);
  }
  for (const auto& [name, value] : changes)
    if (value) out.push_back(name + "=" + *value);
  return out;
}

std::vector<char*> pointers(std::vector<std::string>& strings) {
  std::vector<char*> p;
  // The pointers point into `strings`, which must outlive them unchanged; the trailing null ends
  // the array.
  for (auto& s : strings) p.push_back(s.data());
  p.push_back(nullptr);
  return p;
}

// posix_spawnp looks the program up in the caller's PATH; a test that
// changes PATH means the changed one.
std::string resolve(const std::string& name, const EnvChanges& env) {
  // A name with a slash is used as given; with PATH unchanged or removed, posix_spawnp searches
  // this process's PATH.
  if (name.find('/') != std::string::npos) return name;
  auto it = env.find("PATH");
  if (it == env.end() || !it->second) return name;
  std::stringstream dirs(*it->second);
  for (std::string dir; std::getline(dirs, dir, ':');) {
    auto candidate = fs::path(dir) / name;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate.string();
  }
  return name;
}

pid_t spawn(const std::vector<std::string>& argv, const EnvChanges& env, const fs::path& cwd, const fs::path& out,
            const fs::path& err) {
  std::vector<std::string> args = argv;
  // argv must be non-empty; the copy lets argv[0] become the resolved path.
  args[0] = resolve(args[0], env);
  auto envs = environment_with(env);
  auto argp = pointers(args);
  auto envp = pointers(envs);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  // Truncated on open, so each spawn starts with empty output files, readable only by this user.
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (!cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
  pid_t pid = -1;
  int rc = posix_spawnp(&pid, args[0].c_str(), &actions, nullptr, argp.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) throw std::runtime_error("cannot start " + args[0] + ": " + std::strerror(rc));
  return pid;
}

// Matches Result::status: a child killed by SIGKILL (9) gives 137.
int decode(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status); }

}  // namespace

std::string Result::describe() const {
  return "exit status " + std::to_string(status) + "\n--- stdout\n" + out + "\n--- stderr\n" + err;
}

Result run(const std::vector<std::string>& argv, const EnvChanges& env, const fs::path& cwd) {
  qvtest::TempDir tmp;
  Result r;
  pid_t pid = spawn(argv, env, cwd, tmp / "out", tmp / "err");
  int status = 0;
  // waitpid is retried only while a signal interrupts it.
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  r.status = decode(status);
  // Read after the child ended, from a temporary folder removed when run returns.
  r.out = read_text(tmp / "out");
  r.err = read_text(tmp / "err");
  return r;
}

Program::Program(const std::vector<std::string>& argv, const fs::path& dir, const EnvChanges& env, const fs::path& cwd)
    : out_(dir / "stdout"), err_(dir / "stderr") {
  pid_ = spawn(argv, env, cwd, out_, err_);
}

Program::~Program() {
  if (!ended_) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
}

// Reaps at most once: once ended_ is set, later calls return true without calling waitpid again.
bool Program::reap(int flags) {
  if (ended_) return true;
  int status = 0;
  if (::waitpid(pid_, &status, flags) != pid_) return false;
  ended_ = true;
  status_ = decode(status);
  return true;
}

bool Program::running() { return !reap(WNOHANG); }

std::optional<int> Program::wait(std::chrono::milliseconds timeout) {
  // Polls reap without blocking; nullopt means the program was still running at the timeout.
  if (!eventually([&] { return reap(WNOHANG); }, timeout)) return std::nullopt;
  return status_;
}

void Program::stop() {
  if (ended_) return;
  ::kill(pid_, SIGTERM);
  // Ten seconds after SIGTERM, SIGKILL follows and reap blocks until the child is gone.
  if (!wait(10s)) {
    ::kill(pid_, SIGKILL);
    reap(0);
  }
}

std::string Program::out() const { return read_text(out_); }
std::string Program::err() const { return read_text(err_); }

}  // namespace qvinstall
