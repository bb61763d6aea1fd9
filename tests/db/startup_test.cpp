// Database start-up, connections and the schema migration, on real files.
#include <sys/stat.h>

#include <regex>
#include <set>
#include <thread>

#include "db_fixture.hpp"
#include "src/db/exec.hpp"
#include "src/db/migrations.hpp"
#include "src/db/utils.hpp"
#include "support/files.hpp"

namespace {

using namespace qvdbtest;
namespace db = quillvane::db;

// Start-up without the fixture's database: each test drives init itself.
class StartupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    use_vendor_vec0();
    host::log::init(tmp.path() / "logs", "test.log");
    db::testing::reset_db_path();
  }
  void TearDown() override { db::testing::reset_db_path(); }

  // Runs init_database_at and answers its stdout, or the error's chain.
  struct Outcome {
    std::string out;
    std::optional<db::DbError> error;
  };
  Outcome start(const std::filesystem::path& dir) {
    testing::internal::CaptureStdout();
    std::optional<db::DbError> error;
    try {
      host::block_on(db::init_database_at(dir));
    } catch (const db::DbError& e) {
      error = e;
    }
    host::log::flush();  // standard output is written by the log's own thread
    return Outcome{testing::internal::GetCapturedStdout(), error};
  }
  std::string log_text() const { return host::fs::read_file(tmp.path() / "logs" / "test.log").value_or(""); }

  qvtest::TempDir tmp;
};

std::set<std::string> names(RawDb& raw, const std::string& type) {
  std::set<std::string> out;
  for (auto& r : raw.rows("SELECT name FROM sqlite_master WHERE type = '" + type +
                          "' AND name NOT LIKE 'sqlite_%'"))
    out.insert(*r[0]);
  return out;
}

TEST_F(StartupTest, FirstStartCreatesMigratesAndSwitchesToWal) {
  auto dir = tmp.path() / "missing" / "com.quillvane.app";
  auto o = start(dir);
  ASSERT_FALSE(o.error) << o.error->chain();
  auto file = dir / "quillvane.sqlite";
  EXPECT_TRUE(std::filesystem::is_regular_file(file));
  EXPECT_EQ(db::db_path(), file);

  EXPECT_NE(o.out.find("Database path: " + file.string() + "\n"), std::string::npos) << o.out;
  EXPECT_NE(o.out.find("Successfully connected to SQLite version: " + std::string(sqlite3_libversion()) + "\n"),
            std::string::npos)
      << o.out;
  auto log = log_text();
  for (std::string record : {"[app_lib::db::connection][INFO] Database initialized at: " + file.string(),
                             std::string("[app_lib::db::connection][INFO] Successfully connected to SQLite version: "),
                             std::string("[app_lib::db::connection][INFO] Database initialization completed successfully")})
    EXPECT_NE(log.find(record), std::string::npos) << record << "\n" << log;
  // The path line comes before anything the open or migration logs.
  EXPECT_LT(o.out.find("Database path: "), o.out.find("Successfully connected"));

  RawDb raw(file);
  EXPECT_EQ(raw.value("PRAGMA user_version"), "1");
  EXPECT_EQ(names(raw, "table"),
            (std::set<std::string>{"settings", "projects", "knowledge_items", "files", "conversations", "messages",
                                   "conversation_knowledge_refs", "job_queue"}));
  EXPECT_EQ(names(raw, "index"),
            (std::set<std::string>{"idx_projects_user_id", "idx_knowledge_items_user_id",
                                   "idx_knowledge_items_project_user", "idx_knowledge_items_type",
                                   "idx_knowledge_items_embedding_status", "idx_conversations_user_id",
                                   "idx_messages_conversation", "idx_job_queue_user_id",
                                   "idx_job_queue_status_user", "idx_knowledge_items_user_updated",
                                   "idx_knowledge_items_user_created", "idx_knowledge_items_user_title"}));
  EXPECT_EQ(names(raw, "trigger"), std::set<std::string>{});
  EXPECT_EQ(names(raw, "view"), std::set<std::string>{});
}

// The library, its write-ahead log and its shared index are readable by
// their owner only, like the settings files: new ones are made so, and ones
// an earlier build left readable to everyone are tightened at start.
TEST_F(StartupTest, DatabaseFilesAreTheOwnersAlone) {
  qvtest::ScopedUmask umask(0);  // the widest mask, so that nothing rests on the usual 022
  auto dir = tmp.path() / "data";
  const auto file = dir / "quillvane.sqlite";
  auto mode = [](const std::filesystem::path& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 ? int(st.st_mode & 07777) : -1;
  };
  auto modes = [&] {
    std::vector<int> out;
    for (const char* suffix : {"", "-wal", "-shm"}) out.push_back(mode(file.string() + suffix));
    return out;
  };
  ASSERT_FALSE(start(dir).error);
  auto conn = host::block_on(db::get_connection());
  host::block_on(conn.call([](sqlite3* h) { db::exec(h, "INSERT INTO settings (key, value, updated_at) VALUES ('k', 'v', 1)"); }));
  EXPECT_EQ(modes(), (std::vector<int>{0600, 0600, 0600}));

  // Files of an earlier build, left behind with the log still in use (a
  // connection of this test holds them open across the restart).
  RawDb holder(file);
  for (const char* suffix : {"", "-wal", "-shm"}) ::chmod((file.string() + suffix).c_str(), 0644);
  ASSERT_EQ(modes(), (std::vector<int>{0644, 0644, 0644}));
  db::testing::reset_db_path();
  ASSERT_FALSE(start(dir).error);
  EXPECT_EQ(modes(), (std::vector<int>{0600, 0600, 0600}));
  EXPECT_EQ(holder.value("SELECT value FROM settings WHERE key = 'k'"), "v");
}

// What every later connection gets without asking: WAL from the file,
// foreign keys, the busy timeout and the vector extension.
TEST_F(StartupTest, LaterConnectionHasItsSettings) {
  ASSERT_FALSE(start(tmp.path() / "data").error);
  auto conn = host::block_on(db::get_connection());
  auto read = [&](const char* sql) {
    return host::block_on(conn.call([sql](sqlite3* h) {
      sqlite3_stmt* s = nullptr;
      std::string v = "<error>";
      if (sqlite3_prepare_v2(h, sql, -1, &s, nullptr) == SQLITE_OK && sqlite3_step(s) == SQLITE_ROW)
        v = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
      else v = sqlite3_errmsg(h);
      sqlite3_finalize(s);
      return v;
    }));
  };
  EXPECT_EQ(read("PRAGMA journal_mode"), "wal");
  EXPECT_EQ(read("PRAGMA foreign_keys"), "1");
  EXPECT_EQ(read("PRAGMA busy_timeout"), "5000");
  EXPECT_EQ(read("SELECT vec_version()"), "v0.1.6");
}

TEST_F(StartupTest, SecondStartOnMigratedFileChangesNothing) {
  auto dir = tmp.path() / "data";
  ASSERT_FALSE(start(dir).error);
  {
    RawDb raw(dir / "quillvane.sqlite");
    raw.exec("INSERT INTO settings (key, value, updated_at) VALUES ('k', 'v', 1)");
  }
  db::testing::reset_db_path();  // a new process
  auto o = start(dir);
  ASSERT_FALSE(o.error) << o.error->chain();
  EXPECT_NE(o.out.find("Database path: "), std::string::npos);
  EXPECT_NE(o.out.find("Successfully connected to SQLite version: "), std::string::npos);
  RawDb raw(dir / "quillvane.sqlite");
  EXPECT_EQ(raw.value("SELECT value FROM settings WHERE key = 'k'"), "v");
  EXPECT_EQ(raw.value("PRAGMA user_version"), "1");
}

// The listing's indexes are made at every start when missing (a file written
// by a build without them) and never move the schema version, so the file
// still opens in such a build.
TEST_F(StartupTest, ListingIndexesAreAddedWithoutChangingTheVersion) {
  auto dir = tmp.path() / "data";
  ASSERT_FALSE(start(dir).error);
  const std::set<std::string> listing = {"idx_knowledge_items_user_updated", "idx_knowledge_items_user_created",
                                         "idx_knowledge_items_user_title"};
  auto listing_present = [&](RawDb& raw) {
    std::set<std::string> found;
    for (const auto& n : names(raw, "index"))
      if (listing.count(n)) found.insert(n);
    return found;
  };
  {
    RawDb raw(dir / "quillvane.sqlite");
    EXPECT_EQ(listing_present(raw), listing);
    raw.exec("DROP INDEX idx_knowledge_items_user_title");
    raw.exec("DROP INDEX idx_knowledge_items_user_created");
  }
  for (int start_count = 0; start_count < 2; ++start_count) {
    db::testing::reset_db_path();  // a new process
    ASSERT_FALSE(start(dir).error);
    RawDb raw(dir / "quillvane.sqlite");
    EXPECT_EQ(listing_present(raw), listing);
    EXPECT_EQ(raw.value("PRAGMA user_version"), "1");
  }
}

TEST_F(StartupTest, SecondInitInOneProcessIsRefusedAndKeepsThePath) {
  ASSERT_FALSE(start(tmp.path() / "a").error);
  auto o = start(tmp.path() / "b");
  ASSERT_TRUE(o.error);
  EXPECT_STREQ(o.error->what(), "Database path already initialized");
  EXPECT_EQ(db::db_path(), tmp.path() / "a" / "quillvane.sqlite");
  EXPECT_FALSE(std::filesystem::exists(tmp.path() / "b" / "quillvane.sqlite"));
}

// The program's last step on every orderly way out: afterwards the database
// file alone holds every committed write. With no other connection open the
// log and its shared index are gone; with a command's connection still open
// (a command running at exit) the close waits a little, says so, and still
// copies what was committed into the file.
TEST_F(StartupTest, CloseDatabaseLeavesEveryCommittedWriteInTheFileAlone) {
  for (bool command_still_open : {false, true}) {
    SCOPED_TRACE(command_still_open ? "a command's connection still open" : "no other connection");
    db::testing::reset_db_path();
    const auto dir = tmp.path() / (command_still_open ? "busy" : "idle");
    ASSERT_FALSE(start(dir).error);
    const auto file = dir / "quillvane.sqlite";
    const std::string wal = file.string() + "-wal", shm = file.string() + "-shm";

    std::optional<db::ConnectionHandle> held;
    {
      auto conn = host::block_on(db::get_connection());
      auto work = [](sqlite3* h) {
        for (int i = 0; i < 50; ++i)
          db::exec(h, "INSERT INTO projects (id, user_id, name, created_at, updated_at) VALUES ('p" +
                          std::to_string(i) + "', 'auth0|close', 'P', 0, 0)");
      };
      host::block_on(conn.call(std::move(work)));
      if (command_still_open) held = std::move(conn);
    }
    ASSERT_TRUE(std::filesystem::exists(wal)) << "the writes never reached the log";

    db::close_database();
    host::log::flush();
    const auto copy = dir / "copy.sqlite";
    std::filesystem::copy_file(file, copy);
    RawDb raw(copy);
    EXPECT_EQ(raw.value("SELECT count(*) FROM projects WHERE user_id = 'auth0|close'"), "50");
    EXPECT_EQ(std::filesystem::exists(wal), command_still_open);
    EXPECT_EQ(std::filesystem::exists(shm), command_still_open);
    EXPECT_EQ(log_text().find("[WARN] Closing the database while a command still uses it") != std::string::npos,
              command_still_open);
    EXPECT_EQ(log_text().find("Failed to copy the write-ahead log"), std::string::npos) << log_text();
    held.reset();
    db::close_database();  // a second call finds nothing left to close
  }
}

// The close when the program ends at once (a stop signal whose close cannot
// finish): it never waits, not for a command's connection in the middle of a
// write (the orderly close waits 3 s for it, and its checkpoint would wait
// for the write lock). It folds the log when nothing stands in the way and
// otherwise leaves it, and the files as the process leaves them (copied at
// that moment, as a kill would leave them) hold every committed write.
TEST_F(StartupTest, CloseDatabaseWithoutWaitingKeepsEveryCommittedWrite) {
  for (bool writer_busy : {false, true}) {
    SCOPED_TRACE(writer_busy ? "a command in the middle of a write" : "no other connection");
    db::testing::reset_db_path();
    const auto dir = tmp.path() / (writer_busy ? "now-busy" : "now-idle");
    ASSERT_FALSE(start(dir).error);
    const auto file = dir / "quillvane.sqlite";
    const std::string wal = file.string() + "-wal";

    std::optional<db::ConnectionHandle> held;
    {
      auto conn = host::block_on(db::get_connection());
      auto work = [writer_busy](sqlite3* h) {
        for (int i = 0; i < 50; ++i)
          db::exec(h, "INSERT INTO projects (id, user_id, name, created_at, updated_at) VALUES ('p" +
                          std::to_string(i) + "', 'auth0|now', 'P', 0, 0)");
        if (!writer_busy) return;
        db::exec(h, "BEGIN IMMEDIATE");
        db::exec(h, "INSERT INTO projects (id, user_id, name, created_at, updated_at) "
                    "VALUES ('unanswered', 'auth0|now', 'P', 0, 0)");
      };
      host::block_on(conn.call(std::move(work)));
      if (writer_busy) held = std::move(conn);
    }
    ASSERT_TRUE(std::filesystem::exists(wal)) << "the writes never reached the log";
    // The connections that were dropped close on their own threads; with no
    // command running, the idle one is the file's last.
    if (!writer_busy) {
      ASSERT_TRUE(db::wait_for_connections_to_close(std::chrono::seconds(10)));
    }

    const auto began = std::chrono::steady_clock::now();
    db::close_database_without_waiting();
    // The orderly close would wait 3 s for the writer's connection, and its
    // checkpoint for the write lock.
    if (writer_busy) {
      EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(2)) << "the close waited";
    }
    host::log::flush();
    EXPECT_EQ(std::filesystem::exists(wal), writer_busy);
    EXPECT_EQ(log_text().find("[WARN] Left the write-ahead log beside the database") != std::string::npos, writer_busy)
        << log_text();

    const auto copy = dir / "copy.sqlite";
    std::filesystem::copy_file(file, copy);
    if (writer_busy) std::filesystem::copy_file(wal, copy.string() + "-wal");
    {
      RawDb raw(copy);
      EXPECT_EQ(raw.value("SELECT count(*) FROM projects WHERE user_id = 'auth0|now'"), "50");
      EXPECT_EQ(raw.value("PRAGMA integrity_check"), "ok");
    }
    held.reset();
    db::close_database();  // finds nothing left to close
  }
}

TEST_F(StartupTest, GetConnectionBeforeStartUpIsRefused) {
  try {
    host::block_on(db::get_connection());
    FAIL() << "expected an error";
  } catch (const db::DbError& e) {
    EXPECT_STREQ(e.what(), "Database path not initialized");
  }
}

// Each start-up failure answers its own outermost message; the chain keeps the cause.
TEST_F(StartupTest, FailuresTable) {
  struct Case {
    std::string name;
    std::function<std::filesystem::path(const std::filesystem::path&)> prepare;
    std::string message;         // outermost
    std::string chain_contains;  // a cause underneath, when there is one
    bool path_set;
  };
  const std::vector<Case> cases = {
      {"data dir under a regular file",
       [](const std::filesystem::path& t) {
         host::fs::write_file_atomic(t / "plain", "x");
         return t / "plain" / "data";
       },
       "Failed to create app data directory", "Failed to create app data directory: Not a directory", false},
      {"database file is a directory",
       [](const std::filesystem::path& t) {
         std::filesystem::create_directories(t / "d" / "quillvane.sqlite");
         return t / "d";
       },
       "unable to open database file", "", true},
      {"schema version newer than this build",
       [](const std::filesystem::path& t) {
         std::filesystem::create_directories(t / "n");
         RawDb raw(t / "n" / "quillvane.sqlite");
         raw.exec("PRAGMA user_version = 2");
         return t / "n";
       },
       "Database schema version 2 is newer than this build supports (1)", "", true},
      {"tables exist at version 0",
       [](const std::filesystem::path& t) {
         std::filesystem::create_directories(t / "z");
         RawDb raw(t / "z" / "quillvane.sqlite");
         raw.exec("CREATE TABLE settings (key TEXT)");
         return t / "z";
       },
       "table settings already exists", "", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    db::testing::reset_db_path();
    auto dir = c.prepare(tmp.path());
    auto o = start(dir);
    ASSERT_TRUE(o.error);
    EXPECT_EQ(o.error->what(), c.message);
    if (!c.chain_contains.empty()) {
      EXPECT_NE(o.error->chain().find(c.chain_contains), std::string::npos) << o.error->chain();
    }
    EXPECT_EQ(db::db_path().has_value(), c.path_set);
  }
}

// A refused migration leaves the file exactly as it was.
TEST_F(StartupTest, RefusedMigrationChangesNothing) {
  auto dir = tmp.path() / "z";
  std::filesystem::create_directories(dir);
  {
    RawDb raw(dir / "quillvane.sqlite");
    raw.exec("CREATE TABLE conversations (id TEXT)");  // clashes half-way through the script
  }
  ASSERT_TRUE(start(dir).error);
  RawDb raw(dir / "quillvane.sqlite");
  EXPECT_EQ(raw.value("PRAGMA user_version"), "0");
  EXPECT_EQ(names(raw, "table"), std::set<std::string>{"conversations"});
  EXPECT_EQ(names(raw, "index"), std::set<std::string>{});

  db::testing::reset_db_path();
  auto newer = tmp.path() / "n";
  std::filesystem::create_directories(newer);
  { RawDb(newer / "quillvane.sqlite").exec("PRAGMA user_version = 2"); }
  ASSERT_TRUE(start(newer).error);
  RawDb after(newer / "quillvane.sqlite");
  EXPECT_EQ(after.value("PRAGMA user_version"), "2");
  EXPECT_EQ(names(after, "table"), std::set<std::string>{});
}

TEST_F(StartupTest, AppWithoutDataDirectory) {
  FakeApp app(tmp.path());
  app.set_dirs_throw();
  try {
    host::block_on(db::init_database(app));
    FAIL() << "expected an error";
  } catch (const db::DbError& e) {
    EXPECT_STREQ(e.what(), "Failed to get app data directory");
    EXPECT_EQ(e.chain(), "Failed to get app data directory: no home directory");
  }
}

using StartupDeathTest = StartupTest;

// The failure path: error record with the chain, the dialog, the stderr line, non-zero exit.
TEST_F(StartupDeathTest, FailStartupEndsTheProcess) {
  // Forked, so the child writes to this test's log file.
  GTEST_FLAG_SET(death_test_style, "fast");
  FakeApp app(tmp.path());
  db::DbError error("Failed to create app data directory", "Permission denied");
  EXPECT_EXIT(db::fail_startup(app, error), testing::ExitedWithCode(1),
              "DIALOG \\[Database Error\\] Failed to initialize database: Failed to create app data directory\n"
              "Cannot continue without database: Failed to create app data directory\n");
  EXPECT_NE(log_text().find("[app_lib][ERROR] Database initialization failed: Failed to create app data directory: "
                            "Permission denied"),
            std::string::npos)
      << log_text();
}

// Migration sets that cannot be built never reach a file.
TEST(MigrationSet, BuildRules) {
  using F = db::EmbeddedMigration;
  struct Case {
    std::string name;
    std::vector<F> folders;
    std::string error;  // empty: builds
  };
  const std::vector<Case> cases = {
      {"compiled set", {{"01-initial_migration", true, "SELECT 1;"}}, ""},
      {"ordered by number", {{"02-b", true, "x"}, {"01-a", true, "y"}}, ""},
      {"empty", {}, "No migrations found"},
      {"gap", {{"01-a", true, "x"}, {"03-c", true, "y"}}, "Migration '03-c' is out of sequence: expected order 2"},
      {"starts at 2", {{"02-a", true, "x"}}, "Migration '02-a' is out of sequence: expected order 1"},
      {"no up script", {{"01-a", false, ""}}, "Migration '01-a' has no up.sql"},
      {"no number", {{"initial", true, "x"}}, "Migration folder 'initial' has no order number"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      auto set = db::build_migrations(c.folders);
      EXPECT_EQ(c.error, "");
      for (std::size_t i = 0; i < set.size(); ++i) EXPECT_EQ(set[i].order, static_cast<int>(i) + 1);
    } catch (const db::DbError& e) {
      EXPECT_EQ(e.what(), c.error);
    }
  }
  ASSERT_EQ(db::migrations().size(), 1u);
  EXPECT_EQ(db::migrations()[0].id, "01-initial_migration");
}

TEST(ConnectionHandle, CallRunsInOrderRethrowsAndAnswersClosed) {
  qvtest::TempDir tmp;
  use_vendor_vec0();
  auto conn = host::block_on(db::open_connection(tmp / "c.sqlite"));

  // A result type without a default constructor comes back intact.
  struct NoDefault {
    explicit NoDefault(int v) : value(v) {}
    int value;
  };
  // (block_on itself needs a default-constructible result, hence the wrapper.)
  EXPECT_EQ(host::block_on([&]() -> host::Async<int> {
              auto r = co_await conn.call([](sqlite3*) { return NoDefault(7); });
              co_return r.value;
            }()),
            7);

  // Items queued together run one after another in arrival order, on one thread.
  auto order = std::make_shared<std::vector<int>>();
  auto ids = std::make_shared<std::set<std::thread::id>>();
  host::block_on([&]() -> host::Async<void> {
    for (int i = 0; i < 20; ++i) {
      auto work = [i, order, ids](sqlite3*) {
        order->push_back(i);
        ids->insert(std::this_thread::get_id());
      };
      co_await conn.call(std::move(work));
    }
  }());
  std::vector<int> expected(20);
  for (int i = 0; i < 20; ++i) expected[i] = i;
  EXPECT_EQ(*order, expected);
  EXPECT_EQ(ids->size(), 1u);

  try {
    host::block_on(conn.call([](sqlite3*) -> int { throw std::runtime_error("boom"); }));
    FAIL();
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "boom");
  }

  db::ConnectionHandle empty;  // no worker behind it
  try {
    host::block_on(empty.call([](sqlite3*) { return 1; }));
    FAIL();
  } catch (const db::DbError& e) {
    EXPECT_STREQ(e.what(), "ConnectionClosed");
  }
}

// Concurrent callers on one connection: every call is answered, in queue order.
TEST(ConnectionHandle, ConcurrentCallersAllAnswered) {
  qvtest::TempDir tmp;
  use_vendor_vec0();
  auto conn = host::block_on(db::open_connection(tmp / "c.sqlite"));
  std::atomic<int> answered{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 50; ++i)
        if (host::block_on(conn.call([](sqlite3* h) { return sqlite3_get_autocommit(h); })) == 1) ++answered;
    });
  for (auto& th : threads) th.join();
  EXPECT_EQ(answered.load(), 400);
}

TEST(Utils, UuidV7Form) {
  std::regex form("^[0-9a-f]{8}-[0-9a-f]{4}-7[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$");
  std::set<std::string> seen;
  std::string previous;
  for (int i = 0; i < 200; ++i) {
    auto id = db::new_uuid_v7();
    EXPECT_TRUE(std::regex_match(id, form)) << id;
    seen.insert(id);
    // The leading 48 bits are the time in milliseconds: never go backwards.
    EXPECT_GE(id.substr(0, 13), previous.substr(0, std::min<std::size_t>(13, previous.size())));
    previous = id;
  }
  EXPECT_EQ(seen.size(), 200u);
  auto now = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch());
  EXPECT_LE(std::abs(db::current_timestamp() - now.count()), 1);
}

}  // namespace
