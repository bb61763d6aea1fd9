// Log output: the line format in UTC whatever the zone, the same line on
// standard output and in the file, and the size rule applied at start.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <future>
#include <thread>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "host/fs_util.hpp"
#include "host/log.hpp"
#include "host/utf8.hpp"
#include "support/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
using host::log::Level;

class ZoneGuard {
 public:
  explicit ZoneGuard(const char* zone) {
    if (const char* old = std::getenv("TZ")) saved_ = old, had_ = true;
    setenv("TZ", zone, 1);
    tzset();
  }
  ~ZoneGuard() {
    if (had_) setenv("TZ", saved_.c_str(), 1);
    else unsetenv("TZ");
    tzset();
  }

 private:
  std::string saved_;
  bool had_ = false;
};

std::string read(const fs::path& p) { return host::fs::read_file(p).value_or(""); }

TEST(LogLine, UsesUtcUnderAnotherZone) {
  ZoneGuard zone("Pacific/Kiritimati");  // UTC+14: the local date differs from UTC's
  // 2026-03-07 08:05:09 UTC
  EXPECT_EQ(host::log::format_line(1772870709, "app_lib::db::connection", Level::Info,
                                   "Database initialization completed successfully"),
            "[2026-03-07][08:05:09][app_lib::db::connection][INFO] Database initialization completed successfully");
  // Just before midnight UTC: still the UTC day.
  EXPECT_EQ(host::log::format_line(1772927999, "app_lib", Level::Error, "x"), "[2026-03-07][23:59:59][app_lib][ERROR] x");
}

TEST(LogLine, LevelNamesAreUpperCase) {
  const std::pair<Level, const char*> cases[] = {
      {Level::Error, "ERROR"}, {Level::Warn, "WARN"}, {Level::Info, "INFO"}, {Level::Debug, "DEBUG"}, {Level::Trace, "TRACE"}};
  for (auto [level, name] : cases)
    EXPECT_EQ(host::log::format_line(0, "t", level, "m"), std::string("[1970-01-01][00:00:00][t][") + name + "] m");
}

TEST(LogFile, EveryLevelReachesTheFileAndStandardOutputAsTheSameUtcLine) {
  ZoneGuard zone("America/Los_Angeles");
  qvtest::TempDir dir;
  auto logs = dir / "logs";  // made when missing
  testing::internal::CaptureStdout();
  host::log::init(logs, "Quillvane.log");
  std::time_t before = std::time(nullptr);
  host::log::trace("app_lib::a", "t {}", 1);
  host::log::debug("app_lib::a", "d");
  host::log::info("app_lib::a", "i");
  host::log::warn("app_lib::a", "w");
  host::log::error("app_lib", "e");
  host::log::flush();
  std::string out = testing::internal::GetCapturedStdout();
  std::string file = read(logs / "Quillvane.log");
  EXPECT_EQ(out, file);

  std::regex line(R"(\[(\d{4})-(\d{2})-(\d{2})\]\[(\d{2}):(\d{2}):(\d{2})\]\[([^\]]+)\]\[([A-Z]+)\] (.*))");
  std::istringstream in(file);
  std::string l;
  std::vector<std::string> levels;
  while (std::getline(in, l)) {
    std::smatch m;
    ASSERT_TRUE(std::regex_match(l, m, line)) << l;
    levels.push_back(m[8]);
    std::tm utc{};
    gmtime_r(&before, &utc);
    EXPECT_EQ(std::stoi(m[4]), utc.tm_hour) << "hour is not UTC: " << l;
  }
  EXPECT_EQ(levels, (std::vector<std::string>{"TRACE", "DEBUG", "INFO", "WARN", "ERROR"}));

  struct stat st{};
  ASSERT_EQ(::stat((logs / "Quillvane.log").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// A record naming a file whose name is not UTF-8 stays text: the bad bytes
// show as \xNN, in the file and on standard output alike.
TEST(LogFile, BytesThatAreNotUtf8AreWrittenAsHexEscapes) {
  qvtest::TempDir dir;
  testing::internal::CaptureStdout();
  host::log::init(dir.path(), "Quillvane.log");
  host::log::warn("app_lib::a", "Failed to read {}", "/home/u/only\xe9.txt");
  host::log::info("app_lib::a", "caf\xc3\xa9 stays as it is");
  host::log::console("Database path: /home/\xff/quillvane.sqlite");
  host::log::flush();
  std::string out = testing::internal::GetCapturedStdout();
  std::string file = read(dir / "Quillvane.log");
  EXPECT_NE(file.find("[app_lib::a][WARN] Failed to read /home/u/only\\xe9.txt\n"), std::string::npos) << file;
  EXPECT_NE(file.find("[app_lib::a][INFO] caf\xc3\xa9 stays as it is\n"), std::string::npos) << file;
  EXPECT_TRUE(host::is_valid_utf8(file));
  EXPECT_TRUE(host::is_valid_utf8(out));
  EXPECT_NE(out.find("Failed to read /home/u/only\\xe9.txt\n"), std::string::npos) << out;
  EXPECT_NE(out.find("Database path: /home/\\xff/quillvane.sqlite\n"), std::string::npos) << out;
  qvtest::TempDir last;
  host::log::init(last.path(), "x.log");
}

// A FIFO in the log file's place, with nobody reading it, used to hold the
// start in the open for ever (no window, no line anywhere). Logging starts at
// once and the records go to standard output alone.
TEST(LogFile, AFifoInPlaceOfTheFileNeverHoldsTheStart) {
  qvtest::TempDir tmp;
  const fs::path file = tmp.path() / "Quillvane.log";
  ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
  auto started = std::async(std::launch::async, [&] {
    host::log::init(tmp.path(), "Quillvane.log");
    host::log::info("app_lib", "a record after the start");
    host::log::flush();
  });
  if (started.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
    ADD_FAILURE() << "logging did not start";
    // Free the waiting open so the test ends.
    int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK);
    started.wait();
    if (fd >= 0) ::close(fd);
  }
  EXPECT_TRUE(fs::is_fifo(fs::symlink_status(file)));
}

TEST(LogFile, SizeRuleAtStart) {
  struct Case {
    std::size_t size;
    bool kept;
  };
  for (auto c : {Case{40000, true}, Case{40001, false}, Case{0, true}}) {
    qvtest::TempDir dir;
    auto path = dir / "Quillvane.log";
    std::string old(c.size, 'x');
    { std::ofstream(path, std::ios::binary) << old; }
    testing::internal::CaptureStdout();
    host::log::init(dir.path(), "Quillvane.log");
    host::log::info("app_lib", "started");
    host::log::flush();
    std::string now = read(path);
    if (c.kept) {
      ASSERT_GE(now.size(), old.size()) << c.size;
      EXPECT_EQ(now.substr(0, old.size()), old) << c.size;
      EXPECT_TRUE(now.ends_with("[app_lib][INFO] started\n")) << c.size;
    } else {
      EXPECT_EQ(now.find('x'), std::string::npos) << c.size;
      EXPECT_TRUE(now.ends_with("[app_lib][INFO] started\n")) << c.size;
    }
    // Within a run the file grows past the limit and stays one file.
    for (int i = 0; i < 1000; ++i) host::log::info("app_lib", "{:060}", i);
    host::log::flush();
    testing::internal::GetCapturedStdout();
    EXPECT_GT(fs::file_size(path), 40000u);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
  }
  // Leave no logger pointing into removed folders.
  qvtest::TempDir last;
  host::log::init(last.path(), "x.log");
}

// A value from outside can be megabytes long: each text value is cut with a
// marker, and the file is begun anew before it passes its bound, so neither
// a record nor the file grows without limit while the program runs.
TEST(LogFile, ValuesAreCutAndTheFileStaysBoundedWhileRunning) {
  qvtest::TempDir dir;
  auto path = dir / "Quillvane.log";
  testing::internal::CaptureStdout();
  host::log::init(dir.path(), "Quillvane.log");
  const std::string huge(3 * 1024 * 1024, 'i');
  host::log::debug("app_lib::t", "Attempting to find project by id: {} for user: {}", huge, std::string_view("u1"));
  host::log::debug("app_lib::t", "short {} and {}", "id-1", 42);
  host::log::flush();
  std::string first = read(path);
  std::istringstream lines(first);
  std::string l1, l2;
  std::getline(lines, l1);
  std::getline(lines, l2);
  EXPECT_LT(l1.size(), host::log::kMaxValueBytes + 200);
  EXPECT_NE(l1.find(std::string(100, 'i') + "… [cut: 3145728 bytes in all] for user: u1"), std::string::npos);
  EXPECT_TRUE(l2.ends_with("[app_lib::t][DEBUG] short id-1 and 42")) << l2;
  // A message written whole is cut too.
  host::log::write(host::log::Level::Info, "app_lib::t", huge);
  host::log::flush();
  EXPECT_LT(fs::file_size(path), first.size() + host::log::kMaxMessageBytes + 200);

  // Past the bound the file starts again, still one file, still whole lines.
  // (Standard output keeps everything while it keeps up: the flushes let it.)
  for (int i = 0; i < 700; ++i) {
    host::log::info("app_lib::t", "{} {}", i, std::string(16000, 'v'));
    if (i % 100 == 0) host::log::flush();
  }
  host::log::info("app_lib::t", "last");
  host::log::flush();
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_GT(out.size(), host::log::kMaxFileBytes);  // standard output had all of it
  auto size = fs::file_size(path);
  EXPECT_LE(size, host::log::kMaxFileBytes);
  std::string now = read(path);
  EXPECT_TRUE(now.starts_with("[")) << now.substr(0, 80);
  EXPECT_NE(now.find("[app_lib::host::log][INFO] The log file reached 8388608 bytes and was begun anew\n"),
            std::string::npos);
  EXPECT_TRUE(now.ends_with("[app_lib::t][INFO] last\n"));
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
  qvtest::TempDir last;
  host::log::init(last.path(), "x.log");
}

// Standard output that nobody reads: a full pipe must not hold a record, the
// file keeps every line, and once the pipe is read again the lines that did
// not fit are reported there as dropped.
TEST(LogConsole, AnUnreadStandardOutputNeverHoldsARecordAndTheFileKeepsEveryLine) {
  qvtest::TempDir dir;
  int pipe_fds[2];
  ASSERT_EQ(::pipe2(pipe_fds, O_CLOEXEC), 0);
  ::fcntl(pipe_fds[0], F_SETPIPE_SZ, 4096);  // full after a few lines
  std::fflush(stdout);
  int saved = ::dup(STDOUT_FILENO);
  ASSERT_GE(saved, 0);
  ASSERT_EQ(::dup2(pipe_fds[1], STDOUT_FILENO), STDOUT_FILENO);

  host::log::init(dir.path(), "Quillvane.log");
  // Well past the pipe and the console's own buffer.
  const int lines = int(host::log::kConsoleBufferBytes / 1000) + 2000;
  auto writer = std::async(std::launch::async, [&] {
    for (int i = 0; i < lines; ++i) host::log::debug("app_lib::t", "line {} {}", i, std::string(1000, 'x'));
    host::log::info("app_lib::t", "after the flood");
  });
  // A stall is a failure; the generous wait only keeps a loaded machine from
  // failing the test, it is no speed figure.
  bool finished = writer.wait_for(std::chrono::seconds(120)) == std::future_status::ready;
  EXPECT_TRUE(finished) << "a record waited for standard output";

  std::string file = read(dir / "Quillvane.log");
  EXPECT_EQ(std::count(file.begin(), file.end(), '\n'), lines + 1);
  EXPECT_NE(file.find("] line 0 "), std::string::npos);
  EXPECT_TRUE(file.ends_with("[app_lib::t][INFO] after the flood\n"));

  // The reader comes back: what was kept arrives, then the note about the rest.
  std::string console;
  std::thread reader([&] {
    char buf[65536];
    for (;;) {
      ssize_t n = ::read(pipe_fds[0], buf, sizeof buf);
      if (n <= 0) return;
      console.append(buf, std::size_t(n));
    }
  });
  for (int i = 0; i < 30; ++i) host::log::flush();  // each waits until drained, or a while
  host::log::info("app_lib::t", "reader is back");
  host::log::flush();
  ::dup2(saved, STDOUT_FILENO);
  ::close(saved);
  ::close(pipe_fds[1]);
  if (!finished) writer.wait();
  reader.join();
  ::close(pipe_fds[0]);
  EXPECT_TRUE(console.starts_with("[")) << console.substr(0, 80);
  EXPECT_NE(console.find("] line 0 "), std::string::npos);
  EXPECT_NE(console.find("lines were not written to standard output, which was not being read\n"), std::string::npos);
  EXPECT_TRUE(console.ends_with("[app_lib::t][INFO] reader is back\n")) << console.substr(console.size() - 200);
  EXPECT_LT(console.size(), file.size());

  qvtest::TempDir last;
  host::log::init(last.path(), "x.log");
}

}  // namespace
