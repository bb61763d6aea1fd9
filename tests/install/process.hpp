// Running outside programs from the install tests: one-shot commands whose
// status and output are read, and long-running programs that are stopped
// when the test ends. Every program gets this process's environment with the
// changes a test asks for.
#pragma once
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>
#include "support/files.hpp"

namespace qvinstall {

// Variable -> value; nullopt removes the variable.
using EnvChanges = std::map<std::string, std::optional<std::string>>;

struct Result {
  int status = -1;  // exit status, 128 + signal when killed
  std::string out, err;
  std::string describe() const;  // for failure messages
};

// Runs `argv` (looked up in PATH, the changed one when `env` changes it) to
// its end in `cwd` (the current folder when empty).
Result run(const std::vector<std::string>& argv, const EnvChanges& env = {}, const std::filesystem::path& cwd = {});

class Program {
 public:
  // Standard output and error go to files in `dir`.
  Program(const std::vector<std::string>& argv, const std::filesystem::path& dir, const EnvChanges& env = {},
          const std::filesystem::path& cwd = "/");
  ~Program();  // kills the program when it still runs
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  pid_t pid() const { return pid_; }
  bool running();
  std::optional<int> wait(std::chrono::milliseconds timeout);
  void stop();  // SIGTERM, then SIGKILL after a while
  std::string out() const;
  std::string err() const;

 private:
  std::filesystem::path out_, err_;
  pid_t pid_ = -1;
  bool ended_ = false;
  int status_ = -1;
  bool reap(int flags);
};

using qvtest::eventually;
using qvtest::read_text;

}  // namespace qvinstall
