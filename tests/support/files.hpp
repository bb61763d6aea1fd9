// Small helpers the process-level tests share: reading a whole file, an
// environment variable, waiting for a condition, and for the program to end,
// finding the program a launcher started.
#pragma once
#include <sys/stat.h>
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>

namespace qvtest {

/** The file's bytes; empty when it cannot be read. */
std::string read_text(const std::filesystem::path& path);

/** The variable's value; empty when it is not set. */
std::string env(const char* name);

/** Checks every 50 ms until `check` holds (true) or `timeout` has passed (false). */
bool eventually(const std::function<bool()>& check, std::chrono::milliseconds timeout);

/**
 * Waits up to 30 s for the program of this session to end: it holds its
 * single-instance lock in XDG_RUNTIME_DIR until then. False when the lock is
 * still held, or when XDG_RUNTIME_DIR is not set.
 */
bool wait_until_program_ended();

/** A process whose parent is `parent`, or 0 when there is none. */
pid_t child_of(pid_t parent);

/** The process's file-creation mask set to `mask` while it lives, then put back. */
class ScopedUmask {
 public:
  explicit ScopedUmask(mode_t mask) : old_(::umask(mask)) {}
  ~ScopedUmask() { ::umask(old_); }
  ScopedUmask(const ScopedUmask&) = delete;
  ScopedUmask& operator=(const ScopedUmask&) = delete;

 private:
  mode_t old_;
};

}  // namespace qvtest
