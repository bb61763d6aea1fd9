// The program started with standard output and error going to a FIFO whose
// reader does not read, as a launcher that ignores the program's output
// would leave it: commands sent by the page keep being answered, the log file
// keeps every record, and when the reader finally reads, the program goes on.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "support/webdriver.hpp"
#include "support/files.hpp"

namespace {

using qvtest::env;
using qvtest::read_text;

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using nlohmann::json;

std::size_t occurrences(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
  return n;
}

bool alive(pid_t pid) {
  std::string stat = read_text("/proc/" + std::to_string(pid) + "/stat");
  auto close = stat.rfind(')');
  return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] != 'Z';
}

// Starts `count` commands in the page, keeping `in_flight` of them running at
// once (each answer starts the next): creates of notes with a body that makes
// a few KB of log records each, and page reads of the list. The page counts
// the answers and keeps every rejection's text.
const char* kFlow = R"JS(
  const [user, count, inFlight] = arguments;
  const state = window.__flow = { answered: 0, failures: [] };
  let started = 0;
  const next = () => {
    if (started >= count) return;
    const i = started++;
    const call = i % 2 === 0
      ? window.quillvane.invoke('create_knowledge_item', { request: {
          userId: user, knowledgeItemType: 'note', title: 'unread output ' + i, tags: ['flood'],
          content: 'c'.repeat(3000), format: 'markdown' } })
      : window.quillvane.invoke('get_knowledge_items', { userId: user, limit: 20, offset: 0 });
    call.then(() => {}, (e) => { state.failures.push(String(e)); })
        .finally(() => { state.answered++; next(); });
  };
  for (let k = 0; k < inFlight; k++) next();
  return true;
)JS";

class UnreadOutput : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = env("HOME") + "/unread-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    root_ = tmpl;
    fs::create_directories(root_ / "state");
    ::setenv("XDG_DATA_HOME", (root_ / "data").c_str(), 1);
    ::setenv("XDG_STATE_HOME", (root_ / "state").c_str(), 1);

    // The FIFO is held open for reading, so the program's open for writing
    // does not wait; nothing reads it until the test says so.
    fifo_ = root_ / "output";
    ASSERT_EQ(::mkfifo(fifo_.c_str(), 0600), 0);
    reader_fd_ = ::open(fifo_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader_fd_, 0);

    // WebKitWebDriver starts the program itself: through a launcher that
    // records its process id and points both outputs at the FIFO.
    launcher_ = root_ / "launch.sh";
    std::ofstream(launcher_) << "#!/bin/sh\necho $$ > '" << (root_ / "pid").string() << "'\nexec '"
                             << qvtest::app_binary() << "' \"$@\" > '" << fifo_.string() << "' 2>&1\n";
    fs::permissions(launcher_, fs::perms::owner_all);
  }
  void TearDown() override {
    stop_reading_ = true;
    if (reader_.joinable()) reader_.join();
    if (reader_fd_ >= 0) ::close(reader_fd_);
  }

  void start_reading() {
    reader_ = std::thread([this] {
      char buf[65536];
      while (!stop_reading_) {
        ssize_t n = ::read(reader_fd_, buf, sizeof buf);
        if (n > 0) read_bytes_ += std::size_t(n);
        else std::this_thread::sleep_for(10ms);
      }
    });
  }

  // Waits until the page has every answer of its flow. A stall fails here:
  // the deadline is generous for a loaded machine, not a speed figure.
  json wait_for_flow(qvtest::WebDriver& d, int count) {
    json state;
    auto deadline = std::chrono::steady_clock::now() + 240s;
    while (std::chrono::steady_clock::now() < deadline) {
      state = d.execute("return window.__flow;");
      if (state.value("answered", 0) >= count) return state;
      std::this_thread::sleep_for(250ms);
    }
    ADD_FAILURE() << "only " << state.value("answered", 0) << " of " << count << " commands were answered";
    return state;
  }

  fs::path root_, fifo_, launcher_;
  int reader_fd_ = -1;
  std::thread reader_;
  std::atomic<bool> stop_reading_{false};
  std::atomic<std::size_t> read_bytes_{0};
};

TEST_F(UnreadOutput, EveryCommandIsAnsweredAndTheProgramOutlivesTheReader) {
  const std::string user = "auth0|unread-output";
  const int kCount = 160, kInFlight = 40;
  qvtest::WebDriver d(launcher_.string());
  ASSERT_TRUE(d.wait_for_page());
  const pid_t pid = std::stoi(read_text(root_ / "pid"));

  // Nobody reads: the commands' records are far more than the pipe holds.
  ASSERT_EQ(d.execute(kFlow, {user, kCount, kInFlight}), json(true));
  json first = wait_for_flow(d, kCount);
  EXPECT_EQ(first.value("failures", json::array()), json::array());

  // The reader starts reading what piled up; meanwhile more commands run.
  start_reading();
  ASSERT_EQ(d.execute(kFlow, {user, kCount, kInFlight}), json(true));
  json second = wait_for_flow(d, kCount);
  EXPECT_EQ(second.value("failures", json::array()), json::array());

  // A while later the program still runs and answers.
  std::this_thread::sleep_for(8s);
  EXPECT_TRUE(alive(pid)) << "the program ended after its output was read";
  json count = d.invoke("get_knowledge_items_count", {{"userId", user}});
  EXPECT_EQ(count.value("ok", json()), json(kCount)) << count.dump();
  EXPECT_GT(read_bytes_.load(), 64u * 1024);

  // The log file has the record of every insert.
  std::string log = read_text(root_ / "state" / "com.quillvane.app" / "Quillvane.log");
  EXPECT_EQ(occurrences(log, "knowledge_item insert successful, 1 rows affected\n"), std::size_t(kCount));
  d.end_session();
}

}  // namespace
