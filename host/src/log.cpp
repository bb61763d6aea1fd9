#include "host/log.hpp"

#include <fcntl.h>
#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/sinks/stdout_sinks.h>
#include <spdlog/spdlog.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <memory>
#include <mutex>

namespace host::log {

namespace {
std::mutex mu;
std::shared_ptr<spdlog::logger> logger;  // guarded by mu
constexpr std::uintmax_t kMaxStartSize = 40000;
}  // namespace

std::string_view level_name(Level level) {
  switch (level) {
    case Level::Error: return "ERROR";
    case Level::Warn: return "WARN";
    case Level::Info: return "INFO";
    case Level::Debug: return "DEBUG";
    case Level::Trace: return "TRACE";
  }
  return "INFO";
}

std::string format_line(long long unix_seconds, std::string_view target, Level level, std::string_view message) {
  std::time_t t = static_cast<std::time_t>(unix_seconds);
  std::tm tm{};
  gmtime_r(&t, &tm);
  return fmt::format("[{:04}-{:02}-{:02}][{:02}:{:02}:{:02}][{}][{}] {}", tm.tm_year + 1900, tm.tm_mon + 1,
                     tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, target, level_name(level), message);
}

void init(const std::filesystem::path& dir, const std::string& file_name) {
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  auto path = dir / file_name;
  // Size rule, once per start: a file over 40000 bytes is replaced by a new one.
  auto size = std::filesystem::file_size(path, ec);
  if (!ec && size > kMaxStartSize) std::filesystem::remove(path, ec);
  // Create it private before the sink opens it for appending.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd >= 0) ::close(fd);

  auto out = std::make_shared<spdlog::sinks::stdout_sink_mt>();
  std::vector<spdlog::sink_ptr> sinks{out};
  try {
    sinks.push_back(std::make_shared<spdlog::sinks::basic_file_sink_mt>(path.string(), false));
  } catch (const spdlog::spdlog_ex&) {
    // Logging to standard output alone is better than not starting.
  }
  auto l = std::make_shared<spdlog::logger>("app", sinks.begin(), sinks.end());
  l->set_pattern("%v");
  l->set_level(spdlog::level::trace);
  l->flush_on(spdlog::level::trace);
  std::lock_guard lock(mu);
  logger = std::move(l);
}

void write(Level level, std::string_view target, std::string_view message) {
  std::shared_ptr<spdlog::logger> l;
  {
    std::lock_guard lock(mu);
    l = logger;
  }
  if (!l) return;
  auto now = std::chrono::system_clock::now();
  long long secs = std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count();
  l->info(format_line(secs, target, level, message));
}

void flush() {
  std::shared_ptr<spdlog::logger> l;
  {
    std::lock_guard lock(mu);
    l = logger;
  }
  if (l) l->flush();
  std::fflush(stdout);
}

}  // namespace host::log
