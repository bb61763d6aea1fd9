// Every orderly way out of the real program leaves what the session wrote in
// the database file itself: the close button, the end of the automation
// session, SIGTERM (a desktop session's logout) and SIGINT (Ctrl+C). After
// each, no write-ahead log or shared index is left beside the file, a copy
// of "quillvane.sqlite" alone holds every item written through the page,
// the settings were saved as on a close, and the program ended with status 0.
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
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "driven_program.hpp"
#include "support/files.hpp"
#include "support/webdriver.hpp"
#include "x_server.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using nlohmann::json;
using qvtest::env;
using qvtest::eventually;
using qvtest::read_text;

// Rows of the user in a database file opened on its own (read-only, so
// nothing beside it is created or read); -1 when it cannot be read.
long long items_in(const fs::path& file, const std::string& user) {
  sqlite3* db = nullptr;
  long long n = -1;
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT count(*) FROM knowledge_items WHERE user_id = ?1", -1, &stmt, nullptr) ==
        SQLITE_OK) {
      sqlite3_bind_text(stmt, 1, user.c_str(), -1, SQLITE_TRANSIENT);
      if (sqlite3_step(stmt) == SQLITE_ROW) n = sqlite3_column_int64(stmt, 0);
    }
    sqlite3_finalize(stmt);
  }
  sqlite3_close(db);
  return n;
}

struct WayOut {
  const char* name;
  const char* log_record;  // what the program logs about it, if anything
  std::function<void(qvtest::WebDriver&, pid_t, e2e::XServer&)> leave;
};

TEST(OrderlyExit, EveryWayOutLeavesTheWritesInTheDatabaseFileAlone) {
  ASSERT_FALSE(env("QV_HEADLESS_ROOT").empty()) << "run through scripts/headless-env";
  e2e::XServer x;
  const WayOut ways[] = {
      {"close button", nullptr,
       [](qvtest::WebDriver&, pid_t pid, e2e::XServer& x) {
         auto window = x.wait_for_window(pid, "Quillvane", 30s);
         ASSERT_NE(window, 0u);
         x.request_close(window);
       }},
      {"automation session ends", nullptr, [](qvtest::WebDriver& d, pid_t, e2e::XServer&) { d.end_session(); }},
      {"SIGTERM", "[app_lib::host][INFO] SIGTERM received; closing the windows",
       [](qvtest::WebDriver&, pid_t pid, e2e::XServer&) { ASSERT_EQ(::kill(pid, SIGTERM), 0); }},
      {"SIGINT", "[app_lib::host][INFO] SIGINT received; closing the windows",
       [](qvtest::WebDriver&, pid_t pid, e2e::XServer&) { ASSERT_EQ(::kill(pid, SIGINT), 0); }},
  };
  constexpr int kItems = 30;
  const std::string user = "auth0|orderly-exit";

  for (const auto& way : ways) {
    SCOPED_TRACE(way.name);
    ASSERT_TRUE(qvtest::wait_until_program_ended()) << "an earlier program is still running";
    const qvtest::DrivenProgram run("exit");
    const fs::path &root = run.root, &data = run.data, &database = run.database, &log = run.log;

    {
      qvtest::WebDriver d(run.script.string());
      ASSERT_TRUE(d.wait_for_page());
      for (int i = 0; i < kItems; ++i) {
        json request = {{"userId", user},
                        {"knowledgeItemType", "note"},
                        {"title", "note " + std::to_string(i)},
                        {"tags", json::array({"exit"})},
                        {"content", std::string(2000, 'a' + i % 26)}};
        json answer = d.invoke("create_knowledge_item", {{"request", request}});
        ASSERT_TRUE(answer.contains("ok")) << answer.dump();
      }
      // The writes are in the log beside the file until the program ends.
      ASSERT_TRUE(fs::exists(database.string() + "-wal"));

      pid_t program = run.pid();
      ASSERT_GT(program, 0);
      way.leave(d, program, x);
      ASSERT_TRUE(eventually([&] { return fs::exists(run.status); }, 30s)) << "the program did not end";
    }
    EXPECT_EQ(read_text(run.status), "0\n");
    ASSERT_TRUE(qvtest::wait_until_program_ended());

    EXPECT_FALSE(fs::exists(database.string() + "-wal"));
    EXPECT_FALSE(fs::exists(database.string() + "-shm"));
    const fs::path copy = root / "copy.sqlite";
    fs::copy_file(database, copy);
    EXPECT_EQ(items_in(copy, user), kItems);

    // The state was saved as on a close, and nothing went wrong on the way.
    EXPECT_TRUE(fs::is_regular_file(data / "preferences.json"));
    EXPECT_TRUE(fs::is_regular_file(data / "system_prompts.json"));
    const std::string text = read_text(log);
    if (way.log_record) {
      EXPECT_NE(text.find(way.log_record), std::string::npos) << text;
    }
    EXPECT_EQ(text.find("[ERROR]"), std::string::npos) << text;
    EXPECT_EQ(text.find("Closing the database while"), std::string::npos) << text;
    EXPECT_EQ(text.find("Failed to copy the write-ahead log"), std::string::npos) << text;
  }
}

}  // namespace
