#include "src/db/startup.hpp"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "host/fs_util.hpp"
#include "host/log.hpp"
#include "src/db/connection.hpp"
#include "src/db/db_path.hpp"
#include "src/db/exec.hpp"
#include "src/db/listing_indexes.hpp"
#include "src/db/migrations.hpp"
#include "src/db/private_storage.hpp"
#include "src/db/vector_extension.hpp"

namespace quillvane::db {

namespace {

constexpr const char* kTarget = "app_lib::db::connection";
constexpr const char* kFileName = "quillvane.sqlite";

// Through the log's standard-output queue: in order with the records, and
// never waiting for a standard output that nobody reads.
void say(const std::string& line) { host::log::console(line); }

// Failures of the version query are reported, never fatal.
void test_connection(sqlite3* db) {
  sqlite3_stmt* stmt = nullptr;
  std::string version, error;
  int rc = sqlite3_prepare_v2(db, "SELECT sqlite_version()", -1, &stmt, nullptr);
  if (rc == SQLITE_OK) rc = sqlite3_step(stmt);
  if (rc == SQLITE_ROW) {
    const unsigned char* text = sqlite3_column_text(stmt, 0);
    if (text) version = reinterpret_cast<const char*>(text);
    else error = "Invalid column type Null at index: 0, name: sqlite_version()";
  } else if (rc == SQLITE_DONE) {
    error = "Query returned no rows";
  } else {
    error = engine_message(db, rc);
  }
  sqlite3_finalize(stmt);
  if (error.empty()) {
    say("Successfully connected to SQLite version: " + version);
    host::log::info(kTarget, "Successfully connected to SQLite version: {}", version);
  } else {
    say("Database connection test failed: " + error);
    host::log::error(kTarget, "Database connection test failed: {}", error);
  }
}

void configure_connection(sqlite3* db) {
  exec(db, "PRAGMA journal_mode = WAL");
  exec(db, "PRAGMA foreign_keys = ON");
}

// The library is the user's alone, as the settings and the auth store are:
// the database file is created 0600 before the engine sees it, and the
// engine gives its write-ahead log and shared index the file's own mode.
// Files left readable by others from earlier starts are tightened with the
// rest of the storage. Failures are left to the open, which reports its own.
void create_private_database_file(const std::filesystem::path& path) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd >= 0) ::close(fd);
}

std::vector<std::filesystem::path> database_files(const std::filesystem::path& path) {
  std::vector<std::filesystem::path> files;
  for (const char* suffix : {"", "-wal", "-shm", "-journal"}) files.emplace_back(path.string() + suffix);
  return files;
}

// The anchor: one idle connection kept open on the file from the end of the
// start-up until exit. It never runs a command's work. While it is open, a
// command's connection is never the file's last one, so closing it does not
// checkpoint and delete the write-ahead log and its shared index, and the
// next command does not recreate and rebuild them: that was most of a
// command's connection cost. It holds no transaction, so it blocks no writer
// and no checkpoint. At exit it is closed, and as the last connection it
// checkpoints the log into the file and removes it, as before.
std::mutex anchor_mu;
sqlite3* anchor = nullptr;

void open_anchor(const std::filesystem::path& path) {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) == SQLITE_OK) {
    sqlite3_busy_timeout(db, 5000);
    // One read maps the log's shared index; it stays mapped while the
    // connection is open, with no transaction left behind.
    sqlite3_exec(db, "PRAGMA schema_version", nullptr, nullptr, nullptr);
  } else {
    host::log::warn(kTarget, "Failed to keep the database open: {}", engine_message(db, SQLITE_ERROR));
    sqlite3_close(db);
    return;
  }
  std::lock_guard lock(anchor_mu);
  if (anchor) sqlite3_close(anchor);
  anchor = db;
  static std::once_flag at_exit;
  std::call_once(at_exit, [] { std::atexit(release_database_anchor); });
}

}  // namespace

void release_database_anchor() {
  std::lock_guard lock(anchor_mu);
  if (anchor) sqlite3_close(anchor);
  anchor = nullptr;
}

void close_database() {
  // A command still running at exit has a connection of its own (and the
  // commands' connections never fold the log when they close). A short wait
  // lets it end, so that the anchor's close is the file's last one.
  const bool others_closed = wait_for_connections_to_close(std::chrono::seconds(3));
  std::lock_guard lock(anchor_mu);
  if (!anchor) return;
  if (!others_closed) host::log::warn(kTarget, "Closing the database while a command still uses it");
  // Everything committed goes into the file itself now, even if another
  // connection is still open (it then stays in the log too, where the next
  // start finds it). A reader that holds an old snapshot makes this wait,
  // but not for long: the process is ending.
  sqlite3_busy_timeout(anchor, 1000);
  int rc = sqlite3_wal_checkpoint_v2(anchor, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
  if (rc != SQLITE_OK)
    host::log::warn(kTarget, "Failed to copy the write-ahead log into the database: {}", engine_message(anchor, rc));
  // As the last connection, the close removes the log and its shared index.
  sqlite3_close(anchor);
  anchor = nullptr;
}

void close_database_without_waiting() {
  std::unique_lock lock(anchor_mu, std::try_to_lock);
  if (!lock.owns_lock() || !anchor) return;
  // No busy handler: a checkpoint that meets a writer or an old reader gives
  // up at once instead of retrying.
  sqlite3_busy_timeout(anchor, 0);
  int rc = sqlite3_wal_checkpoint_v2(anchor, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
  if (rc != SQLITE_OK)
    host::log::warn(kTarget, "Left the write-ahead log beside the database for the next start: {}",
                    engine_message(anchor, rc));
  // When it is the last connection the close removes the log; otherwise it
  // only lets go of the file. Either way it takes no lock it would wait for.
  sqlite3_close(anchor);
  anchor = nullptr;
}

host::Async<void> init_database_at(const std::filesystem::path& data_dir) {
  register_vector_extension();

  std::error_code ec;
  struct stat st {};
  if (::stat(data_dir.c_str(), &st) != 0) {
    ec = host::fs::create_private_directories(data_dir, data_dir);
    if (ec) throw DbError("Failed to create app data directory", ec.message());
  }

  const auto path = data_dir / kFileName;
  if (!set_db_path(path)) throw DbError("Database path already initialized");

  if (path.has_parent_path()) {
    std::filesystem::create_directories(path.parent_path(), ec);
    if (ec) throw DbError(ec.message());
  }

  say("Database path: " + path.string());
  host::log::info(kTarget, "Database initialized at: {}", path.string());

  create_private_database_file(path);
  make_storage_private(data_dir, database_files(path));
  {
    ConnectionHandle startup = co_await open_connection(path);
    co_await startup.call([](sqlite3* db) { test_connection(db); });
    co_await startup.call([](sqlite3* db) { run_migrations(db); });
    co_await startup.call([](sqlite3* db) { configure_connection(db); });
    // Without them every listing still answers, only slower: not a reason to
    // refuse to start.
    co_await startup.call([](sqlite3* db) {
      try {
        ensure_listing_indexes(db);
      } catch (const DbError& e) {
        host::log::warn(kTarget, "Failed to create listing indexes: {}", e.what());
      }
    });
    open_anchor(path);
    host::log::info(kTarget, "Database initialization completed successfully");
  }
}

host::Async<void> init_database(host::App& app) {
  register_vector_extension();
  std::filesystem::path dir;
  try {
    dir = app.dirs().data;
  } catch (const std::exception& e) {
    throw DbError("Failed to get app data directory", e.what());
  }
  if (dir.empty()) throw DbError("Failed to get app data directory", "no data directory");
  co_await init_database_at(dir);
}

void fail_startup(host::App& app, const DbError& error) {
  host::log::error("app_lib", "Database initialization failed: {}", error.chain());
  host::log::flush();
  app.dialogs().message("Database Error", std::string("Failed to initialize database: ") + error.what(),
                        host::MessageKind::Error);
  std::fprintf(stderr, "Cannot continue without database: %s\n", error.what());
  std::fflush(stderr);
  host::log::flush();
  std::_Exit(1);
}

}  // namespace quillvane::db
