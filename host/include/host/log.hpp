// Logging: one facility, every record with a level, a target and a message.
// Lines look like "[2026-03-07][08:05:09][app_lib::db::connection][INFO] text"
// (UTC) and go to standard output and to the log file alike.
#pragma once
#include <filesystem>
#include <fmt/format.h>
#include <string>
#include <string_view>

namespace host::log {

enum class Level { Error, Warn, Info, Debug, Trace };

// The upper-case level name: "ERROR", "WARN", "INFO", "DEBUG", "TRACE".
std::string_view level_name(Level level);

// Formats one line (without the line feed) for a time given in seconds since
// the Unix epoch; always UTC.
std::string format_line(long long unix_seconds, std::string_view target, Level level,
                        std::string_view message);

// Starts logging to standard output and to `dir`/`file_name` (directory made
// when missing, file created with mode 0600 and opened for appending). A file
// larger than 40000 bytes at this moment is deleted and begun anew. Safe to
// call again (tests): the previous outputs are replaced.
void init(const std::filesystem::path& dir, const std::string& file_name);

// Records go nowhere before init(); afterwards every level passes.
void write(Level level, std::string_view target, std::string_view message);

// Flushes both outputs (used before the process ends on a failure path).
void flush();

template <class... A>
void error(std::string_view target, fmt::format_string<A...> f, A&&... a) {
  write(Level::Error, target, fmt::format(f, std::forward<A>(a)...));
}
template <class... A>
void warn(std::string_view target, fmt::format_string<A...> f, A&&... a) {
  write(Level::Warn, target, fmt::format(f, std::forward<A>(a)...));
}
template <class... A>
void info(std::string_view target, fmt::format_string<A...> f, A&&... a) {
  write(Level::Info, target, fmt::format(f, std::forward<A>(a)...));
}
template <class... A>
void debug(std::string_view target, fmt::format_string<A...> f, A&&... a) {
  write(Level::Debug, target, fmt::format(f, std::forward<A>(a)...));
}
template <class... A>
void trace(std::string_view target, fmt::format_string<A...> f, A&&... a) {
  write(Level::Trace, target, fmt::format(f, std::forward<A>(a)...));
}

}  // namespace host::log
