#include "host/log.hpp"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <spdlog/sinks/base_sink.h>
#include <spdlog/spdlog.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <ctime>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

#include "host/debug_quote.hpp"
#include "host/utf8.hpp"

namespace host::log {

namespace {
std::mutex mu;
std::shared_ptr<spdlog::logger> logger;  // guarded by mu
constexpr std::uintmax_t kMaxStartSize = 40000;

long long now_seconds() {
  auto now = std::chrono::system_clock::now();
  return std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count();
}

// Standard output is whatever the session made of it: a terminal, a file, or
// a pipe that nobody reads. A record must never wait for it (the thread that
// logs may be a database worker inside a write transaction, or the main
// loop), so lines reach it through a bounded buffer that a thread of its own
// writes out. When the buffer is full, lines are dropped and counted; the
// count is written once there is room again. The log file keeps every line.
class Console {
 public:
  static Console& instance() {
    // Never destroyed: the writer may still be blocked in write() when the
    // process ends.
    static Console* console = new Console();
    return *console;
  }

  void put(std::string line) {
    {
      std::lock_guard lock(mu_);
      if (pending_bytes_ + line.size() > kConsoleBufferBytes) {
        ++dropped_;
        return;
      }
      if (dropped_ > 0) {
        std::string note = format_line(now_seconds(), "app_lib::host::log", Level::Warn,
                                       fmt::format("{} lines were not written to standard output, which was not "
                                                   "being read",
                                                   dropped_)) +
                           "\n";
        dropped_ = 0;
        pending_bytes_ += note.size();
        lines_.push_back(std::move(note));
      }
      pending_bytes_ += line.size();
      lines_.push_back(std::move(line));
    }
    wake_.notify_one();
  }

  // Waits until what was put so far has been written, or `limit` has passed.
  bool drain(std::chrono::milliseconds limit) {
    std::unique_lock lock(mu_);
    return drained_.wait_for(lock, limit, [&] { return lines_.empty() && !writing_; });
  }

 private:
  Console() {
    std::thread([this] { run(); }).detach();
  }

  void run() {
    // SIGPIPE from a closed standard output stays with this thread instead
    // of ending the process; write() then fails with EPIPE.
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, nullptr);
    for (;;) {
      std::string batch;
      {
        std::unique_lock lock(mu_);
        wake_.wait(lock, [&] { return !lines_.empty(); });
        while (!lines_.empty() && batch.size() < 64 * 1024) {
          batch += lines_.front();
          pending_bytes_ -= lines_.front().size();
          lines_.pop_front();
        }
        writing_ = true;
      }
      write_all(batch);
      {
        std::lock_guard lock(mu_);
        writing_ = false;
      }
      drained_.notify_all();
    }
  }

  static void write_all(std::string_view data) {
    while (!data.empty()) {
      ssize_t n = ::write(STDOUT_FILENO, data.data(), data.size());
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return;  // closed or failing: the lines are lost, the program goes on
      data.remove_prefix(std::size_t(n));
    }
  }

  std::mutex mu_;
  std::condition_variable wake_, drained_;
  std::deque<std::string> lines_;
  std::size_t pending_bytes_ = 0;
  std::size_t dropped_ = 0;
  bool writing_ = false;
};

class ConsoleSink : public spdlog::sinks::base_sink<std::mutex> {
 protected:
  void sink_it_(const spdlog::details::log_msg& msg) override {
    spdlog::memory_buf_t line;
    formatter_->format(msg, line);
    Console::instance().put(std::string(line.data(), line.size()));
  }
  void flush_() override {}
};

// The log file, appended to line by line. When a line would take it past
// `limit` it is emptied and begun anew (there is only ever the one file),
// with a first line saying so.
class BoundedFileSink : public spdlog::sinks::base_sink<std::mutex> {
 public:
  BoundedFileSink(int fd, std::uintmax_t limit) : fd_(fd), limit_(limit) {
    struct stat st;
    if (::fstat(fd_, &st) == 0) size_ = std::uintmax_t(st.st_size);
  }
  ~BoundedFileSink() override { ::close(fd_); }

 protected:
  void sink_it_(const spdlog::details::log_msg& msg) override {
    spdlog::memory_buf_t line;
    formatter_->format(msg, line);
    if (size_ > 0 && size_ + line.size() > limit_ && ::ftruncate(fd_, 0) == 0) {
      size_ = 0;
      put(format_line(now_seconds(), "app_lib::host::log", Level::Info,
                      fmt::format("The log file reached {} bytes and was begun anew", limit_)) +
          "\n");
    }
    put(std::string_view(line.data(), line.size()));
  }
  void flush_() override {}

 private:
  void put(std::string_view data) {
    while (!data.empty()) {
      ssize_t n = ::write(fd_, data.data(), data.size());
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return;  // a full disk must not stop the program
      data.remove_prefix(std::size_t(n));
      size_ += std::uintmax_t(n);
    }
  }

  int fd_;
  std::uintmax_t limit_;
  std::uintmax_t size_ = 0;
};

}  // namespace

std::string cut(std::string_view text, std::size_t limit) {
  if (text.size() <= limit) return std::string(text);
  return std::string(utf8_prefix(text, limit)) + cut_marker(text.size());
}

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
  // Created private, opened for appending. Never an open that waits: a FIFO
  // in the file's place without a reader would hold the start for ever
  // (then standard output alone takes the records), and one with a reader
  // that stops reading drops lines rather than holding a record.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0600);

  auto out = std::make_shared<ConsoleSink>();
  std::vector<spdlog::sink_ptr> sinks{out};
  // Without the file, logging to standard output alone is better than not starting.
  if (fd >= 0) sinks.push_back(std::make_shared<BoundedFileSink>(fd, kMaxFileBytes));
  auto l = std::make_shared<spdlog::logger>("app", sinks.begin(), sinks.end());
  l->set_pattern("%v");
  l->set_level(spdlog::level::trace);
  l->flush_on(spdlog::level::trace);
  std::lock_guard lock(mu);
  logger = std::move(l);
}

void write(Level level, std::string_view target, std::string_view message_in) {
  // A path or name from the file system may hold bytes that are not UTF-8:
  // the line shows them as \xNN and stays text for every reader of the log.
  std::string escaped;
  std::string_view message = message_in;
  if (!is_valid_utf8(message)) message = escaped = escape_invalid_utf8(message);
  std::shared_ptr<spdlog::logger> l;
  {
    std::lock_guard lock(mu);
    l = logger;
  }
  if (!l) return;
  if (message.size() > kMaxMessageBytes) {
    l->info(format_line(now_seconds(), target, level, cut(message, kMaxMessageBytes)));
    return;
  }
  l->info(format_line(now_seconds(), target, level, message));
}

void flush() {
  std::shared_ptr<spdlog::logger> l;
  {
    std::lock_guard lock(mu);
    l = logger;
  }
  if (l) l->flush();
  // Bounded: an exit must not hang on a standard output that nobody reads.
  Console::instance().drain(kConsoleDrainLimit);
}

void console(std::string_view line) {
  std::string text = is_valid_utf8(line) ? std::string(line) : escape_invalid_utf8(line);
  text += '\n';
  Console::instance().put(std::move(text));
}

}  // namespace host::log
