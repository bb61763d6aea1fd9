#include "src/db/connection.hpp"

#include <memory>
#include <string>
#include <system_error>
#include <thread>

#include "src/db/db_path.hpp"
#include "src/db/vector_extension.hpp"
#include "src/db/work_queue.hpp"

namespace quillvane::db {

// The handles' shared part. The worker thread holds the queue on its own, so
// dropping the last handle only closes the queue: the thread finishes the
// queued items, closes the SQLite handle and ends by itself (it is detached).
// Nobody ever joins it, so a pool worker that drops a handle never waits for
// sqlite3_close.
class Connection {
 public:
  Connection() : queue(std::make_shared<WorkQueue>()) {}
  ~Connection() { queue->close(); }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  std::shared_ptr<WorkQueue> queue;
};

namespace detail {
bool enqueue(Connection& c, WorkItem item) { return c.queue->push(std::move(item)); }
}  // namespace detail

namespace {

std::string engine_message(sqlite3* db, int rc) {
  const char* m = db ? sqlite3_errmsg(db) : nullptr;
  return m && *m ? m : sqlite3_errstr(rc);
}

// Settings every connection gets. Debian's SQLite leaves foreign keys off by
// default, and the schema's ON DELETE actions depend on them.
//
// A command's connection never checkpoints when it closes: the connection
// that the start-up keeps open (startup.cpp) is always there, so the close
// would only try for an exclusive lock on the file to find out that it is not
// the last one, and while it tries, a connection opening at that moment is
// refused as busy. The log is checkpointed as writes go (every 1000 pages)
// and by the last close at exit.
std::string prepare(sqlite3* db) {
  sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
  sqlite3_busy_timeout(db, 5000);
  char* err = nullptr;
  if (sqlite3_exec(db, "PRAGMA foreign_keys = ON", nullptr, nullptr, &err) != SQLITE_OK) {
    std::string m = err ? err : "PRAGMA foreign_keys failed";
    sqlite3_free(err);
    return m;
  }
  return {};
}

// Opens the file on the calling (worker) thread; the error text, or empty.
std::string open_on_this_thread(const std::filesystem::path& path, sqlite3** out) {
  int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;
  const bool exrescode_flag = sqlite3_libversion_number() >= 3037000;
#ifdef SQLITE_OPEN_EXRESCODE
  if (exrescode_flag) flags |= SQLITE_OPEN_EXRESCODE;
#endif
  sqlite3* db = nullptr;
  int rc = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
  std::string error;
  if (rc != SQLITE_OK) {
    error = engine_message(db, rc);
  } else {
    if (!exrescode_flag) sqlite3_extended_result_codes(db, 1);
    error = prepare(db);
  }
  if (!error.empty()) {
    sqlite3_close(db);
    db = nullptr;
  }
  *out = db;
  return error;
}

}  // namespace

// The connection is opened here, on the calling worker (a short, bounded
// step: the file, the vector extension, two settings), and then handed to a
// thread of its own before any statement runs on it; from then on only that
// thread touches it. The command does not wait for the new thread to start:
// its first work item simply waits in the queue. Waiting for the thread to
// report the open cost two more thread hand-overs per command, each a
// scheduling delay on a busy machine.
host::Async<ConnectionHandle> open_connection(const std::filesystem::path& path) {
  sqlite3* db = nullptr;
  std::string error = open_on_this_thread(path, &db);
  if (!error.empty()) throw DbError(error);
  auto conn = std::make_shared<Connection>();
  try {
    std::thread([queue = conn->queue, db] { queue->serve(db); }).detach();
  } catch (const std::system_error& e) {
    sqlite3_close(db);
    throw DbError(e.what());
  }
  co_return ConnectionHandle{conn};
}

host::Async<ConnectionHandle> get_connection() {
  auto path = db_path();
  if (!path) throw DbError("Database path not initialized");
  register_vector_extension();
  co_return co_await open_connection(*path);
}

}  // namespace quillvane::db
