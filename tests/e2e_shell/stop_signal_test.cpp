// A stop signal ends the real program even while its close waits on a
// keyring that never answers. The session's keyring daemon is stopped
// (SIGSTOP) while an API-key change is being saved, so the change's save
// holds the settings and the close's save blocks the main thread behind it.
// One SIGTERM or SIGINT then ends the program once the close has had its
// 5 s, two end it at once; either way the record says what it did not wait
// for, the status is 128 + the signal's number, and what the program had
// answered before the signal is in the database, which opens fine.
//
// The driver starts the program through a small shell script that records the
// program's exit status (the program is the script's child, not ours).
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <sys/types.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "driven_program.hpp"
#include "support/files.hpp"
#include "support/webdriver.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using nlohmann::json;
using qvtest::env;
using qvtest::eventually;
using qvtest::read_text;

// The output of a shell command; empty when it fails.
std::string output_of(const std::string& command) {
  std::string out;
  if (FILE* p = ::popen(command.c_str(), "r")) {
    char buf[256];
    while (std::fgets(buf, sizeof buf, p)) out += buf;
    if (::pclose(p) != 0) out.clear();
  }
  return out;
}

// The keyring daemon of this session: the owner of the Secret Service's
// name on the session bus (other sessions' daemons run beside it).
pid_t keyring_daemon() {
  std::string out = output_of(
      "dbus-send --session --print-reply --dest=org.freedesktop.DBus / "
      "org.freedesktop.DBus.GetConnectionUnixProcessID string:org.freedesktop.secrets 2>/dev/null");
  auto at = out.find("uint32 ");
  return at == std::string::npos ? 0 : static_cast<pid_t>(std::stol(out.substr(at + 7)));
}

bool keyring_answers() {
  return !output_of("dbus-send --session --print-reply --reply-timeout=2000 --dest=org.freedesktop.secrets "
                    "/org/freedesktop/secrets org.freedesktop.DBus.Peer.Ping 2>/dev/null")
              .empty();
}

// Stops the keyring daemon for as long as it lives; lets it go on afterwards
// and waits until it answers again, so the next program's start finds it.
class StoppedKeyring {
 public:
  explicit StoppedKeyring(pid_t pid) : pid_(pid) { stopped_ = ::kill(pid_, SIGSTOP) == 0; }
  ~StoppedKeyring() {
    if (!stopped_) return;
    ::kill(pid_, SIGCONT);
    eventually(keyring_answers, 30s);
  }
  bool stopped() const { return stopped_; }

 private:
  pid_t pid_;
  bool stopped_ = false;
};

struct Database {
  long long items = -1;
  std::string integrity;
};

// The database as the next start opens it (read and write, so an unfolded
// log is read in).
Database open_database(const fs::path& file, const std::string& user) {
  Database result;
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &stmt, nullptr) == SQLITE_OK &&
        sqlite3_step(stmt) == SQLITE_ROW)
      result.integrity = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
    sqlite3_finalize(stmt);
    if (sqlite3_prepare_v2(db, "SELECT count(*) FROM knowledge_items WHERE user_id = ?1", -1, &stmt, nullptr) ==
        SQLITE_OK) {
      sqlite3_bind_text(stmt, 1, user.c_str(), -1, SQLITE_TRANSIENT);
      if (sqlite3_step(stmt) == SQLITE_ROW) result.items = sqlite3_column_int64(stmt, 0);
    }
    sqlite3_finalize(stmt);
  }
  sqlite3_close(db);
  return result;
}

struct Case {
  const char* name;
  std::vector<int> signals;  // sent 1 s apart
  int status;
  const char* record;  // the WARN record's start
};

TEST(StopSignal, EndsWhileTheCloseWaitsOnAKeyringThatNeverAnswers) {
  ASSERT_FALSE(env("QV_HEADLESS_ROOT").empty()) << "run through scripts/headless-env";
  const Case cases[] = {
      {"one SIGTERM", {SIGTERM}, 128 + SIGTERM,
       "[app_lib::host][WARN] The windows did not close within 5 s of SIGTERM; ending now, without waiting for "},
      {"two SIGTERMs", {SIGTERM, SIGTERM}, 128 + SIGTERM,
       "[app_lib::host][WARN] SIGTERM received while closing; ending now, without waiting for "},
      {"one SIGINT", {SIGINT}, 128 + SIGINT,
       "[app_lib::host][WARN] The windows did not close within 5 s of SIGINT; ending now, without waiting for "},
      {"two SIGINTs", {SIGINT, SIGINT}, 128 + SIGINT,
       "[app_lib::host][WARN] SIGINT received while closing; ending now, without waiting for "},
  };
  const std::string user = "auth0|stop-signal";

  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(qvtest::wait_until_program_ended()) << "an earlier program is still running";
    ASSERT_TRUE(keyring_answers());
    const qvtest::DrivenProgram run("stop");
    const fs::path &database = run.database, &log = run.log;

    std::chrono::steady_clock::time_point first, last;
    {
      qvtest::WebDriver d(run.script.string());
      ASSERT_TRUE(d.wait_for_page());
      json item = {{"userId", user},         {"knowledgeItemType", "note"}, {"title", "answered"},
                   {"tags", json::array()}, {"content", "kept"}};
      json answer = d.invoke("create_knowledge_item", {{"request", item}});
      ASSERT_TRUE(answer.contains("ok")) << answer.dump();
      pid_t program = run.pid();
      ASSERT_GT(program, 0);

      StoppedKeyring keyring(keyring_daemon());
      ASSERT_TRUE(keyring.stopped());
      // The change is answered only once the keyring has taken it: it never
      // is, and its save holds the settings meanwhile.
      d.execute(R"JS(
        window.quillvane.invoke('store_user_api_key', {request: {provider: 'OpenAI',
          model_name: 'deepseek-r1-distill-qwen-7b', api_key: 'sk-never-answered'}});
        return true;
      )JS");
      ASSERT_TRUE(eventually(
          [&] { return read_text(log).find("Successfully updated LLM client with new API key") != std::string::npos; },
          30s))
          << read_text(log);

      first = last = std::chrono::steady_clock::now();
      for (std::size_t i = 0; i < c.signals.size(); ++i) {
        if (i > 0) {
          std::this_thread::sleep_for(1s);
          last = std::chrono::steady_clock::now();
        }
        ASSERT_EQ(::kill(program, c.signals[i]), 0);
      }
      // A close bounded to 5 s, with room to spare on a busy machine; the
      // keyring's own limit would keep it 25 s per call.
      ASSERT_TRUE(eventually([&] { return fs::exists(run.status); }, 20s))
          << "the program did not end\n"
          << read_text(log);
      const auto ended = std::chrono::steady_clock::now();
      if (c.signals.size() == 1) {
        EXPECT_GE(ended - first, 4s) << "the close was not given its time";
      } else {
        EXPECT_LT(ended - last, 3s) << "the second signal did not end the program at once";
      }
    }
    EXPECT_EQ(read_text(run.status), std::to_string(c.status) + "\n");
    ASSERT_TRUE(qvtest::wait_until_program_ended());

    const std::string text = read_text(log);
    auto at = text.find(c.record);
    ASSERT_NE(at, std::string::npos) << text;
    const std::string record = text.substr(at, text.find('\n', at) - at);
    EXPECT_NE(record.find("the settings save on close (main thread, for "), std::string::npos) << record;
    EXPECT_NE(record.find("a call to the keyring ("), std::string::npos) << record;
    EXPECT_EQ(text.find("sk-never-answered"), std::string::npos) << text;

    const Database db = open_database(database, user);
    EXPECT_EQ(db.integrity, "ok");
    EXPECT_EQ(db.items, 1);
  }
}

}  // namespace
