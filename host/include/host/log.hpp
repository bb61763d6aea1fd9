// Logging: one facility, every record with a level, a target and a message.
// Lines look like "[2026-03-07][08:05:09][app_lib::db::connection][INFO] text"
// (UTC) and go to standard output and to the log file alike. Writing a record
// never waits for standard output: the file gets every line at once, standard
// output gets them from a buffer of its own (kConsoleBufferBytes), and when
// nobody reads it and the buffer is full, lines are dropped there.
#pragma once
#include <chrono>
#include <filesystem>
#include <fmt/format.h>
#include <string>
#include <string_view>
#include <type_traits>

namespace host::log {

// How much of one text value a record keeps: ids, names and queries fit whole;
// a value taken from outside that is megabytes long is cut (with a marker
// saying how long it was) so that it cannot flood the log.
inline constexpr std::size_t kMaxValueBytes = 16 * 1024;
// How long one message may be after its values were put in.
inline constexpr std::size_t kMaxMessageBytes = 64 * 1024;
// The log file is begun anew when a record would take it past this size, so
// it stays bounded while the program runs (at start the 40000-byte rule holds).
inline constexpr std::uintmax_t kMaxFileBytes = 8 * 1024 * 1024;
// Lines waiting for standard output, at most.
inline constexpr std::size_t kConsoleBufferBytes = 4 * 1024 * 1024;
// How long flush() waits for standard output to take what is buffered.
inline constexpr std::chrono::milliseconds kConsoleDrainLimit{2000};

// `text` when it is at most `limit` bytes; otherwise its first bytes (never
// splitting a UTF-8 sequence) followed by "… [cut: N bytes in all]".
std::string cut(std::string_view text, std::size_t limit);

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

// Records go nowhere before init(); afterwards every level passes. A message
// longer than kMaxMessageBytes is cut.
void write(Level level, std::string_view target, std::string_view message);

namespace detail {
// Text arguments are cut to kMaxValueBytes before they are put in the message.
template <class T>
decltype(auto) bounded(const T& value) {
  if constexpr (std::is_convertible_v<const T&, std::string_view>) {
    std::string_view text(value);
    return text.size() > kMaxValueBytes ? cut(text, kMaxValueBytes) : std::string(text);
  } else {
    return (value);
  }
}
template <class... B>
std::string vformat(fmt::string_view f, const B&... b) {
  return fmt::vformat(f, fmt::make_format_args(b...));
}
}  // namespace detail

// Flushes both outputs (used before the process ends on a failure path and
// by tests): the file at once, standard output for at most
// kConsoleDrainLimit.
void flush();

// A plain line (no level, no target) for standard output only, in order with
// the records and with the same guarantee: the caller never waits.
void console(std::string_view line);

template <class... A>
void error(std::string_view target, fmt::format_string<A...> f, A&&... a) {
  write(Level::Error, target, detail::vformat(fmt::string_view(f), detail::bounded(a)...));
}
template <class... A>
void warn(std::string_view target, fmt::format_string<A...> f, A&&... a) {
  write(Level::Warn, target, detail::vformat(fmt::string_view(f), detail::bounded(a)...));
}
template <class... A>
void info(std::string_view target, fmt::format_string<A...> f, A&&... a) {
  write(Level::Info, target, detail::vformat(fmt::string_view(f), detail::bounded(a)...));
}
template <class... A>
void debug(std::string_view target, fmt::format_string<A...> f, A&&... a) {
  write(Level::Debug, target, detail::vformat(fmt::string_view(f), detail::bounded(a)...));
}
template <class... A>
void trace(std::string_view target, fmt::format_string<A...> f, A&&... a) {
  write(Level::Trace, target, detail::vformat(fmt::string_view(f), detail::bounded(a)...));
}

}  // namespace host::log
