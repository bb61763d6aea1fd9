// Small helpers the process-level tests share: reading a whole file, an
// environment variable, and waiting for a condition.
#pragma once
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

}  // namespace qvtest
