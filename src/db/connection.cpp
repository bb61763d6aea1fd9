#include "src/db/connection.hpp"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

#include "src/db/db_path.hpp"
#include "src/db/exec.hpp"
#include "src/db/memory_reuse.hpp"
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

// The connection threads alive, counted from before a thread starts until
// after it has closed its connection: the exit waits for them so that the
// last close is the one that folds the log into the file.
std::mutex live_mu;
std::condition_variable live_cv;
int live_threads = 0;

void thread_started() {
  std::lock_guard lock(live_mu);
  ++live_threads;
}

void thread_ended() {
  {
    std::lock_guard lock(live_mu);
    --live_threads;
  }
  live_cv.notify_all();
}

// Settings every connection gets. Debian's SQLite leaves foreign keys off by
// default, and the schema's ON DELETE actions depend on them; the setting is
// made through the API rather than a PRAGMA statement, which would be
// compiled on every open.
//
// A command's connection never checkpoints when it closes: the connection
// that the start-up keeps open (startup.cpp) is always there, so the close
// would only try for an exclusive lock on the file to find out that it is not
// the last one, and while it tries, a connection opening at that moment is
// refused as busy. The log is checkpointed as writes go (every 1000 pages)
// and by the last close at exit.
std::string prepare(sqlite3* db) {
  sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
  int enabled = 0;
  if (sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_FKEY, 1, &enabled) != SQLITE_OK || !enabled)
    return "failed to enable foreign keys";
  // A fresh connection reads and parses the schema before its first
  // statement; doing it here lets that overlap the start of its thread. It
  // must never hold the calling worker, so it is tried without waiting for a
  // lock, and whatever goes wrong is left to the command's first statement,
  // which reads the schema again and reports it as before.
  sqlite3_stmt* stmt = nullptr;
  sqlite3_prepare_v2(db, "SELECT 1 FROM sqlite_schema LIMIT 0", -1, &stmt, nullptr);
  sqlite3_finalize(stmt);
  sqlite3_busy_timeout(db, 5000);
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

// The connection's thread is started first and waits for its connection,
// which is opened meanwhile here, on the calling worker (a short, bounded
// step: the file, the vector extension, the settings, the schema), and
// handed over before any statement of the command runs; from then on only
// that thread touches it. The thread's start, a scheduling delay on a busy
// machine, thus overlaps the open instead of following it, and the command
// does not wait for the thread: its first work item simply waits in the
// queue. Waiting for the thread to report the open cost two more thread
// hand-overs per command.
host::Async<ConnectionHandle> open_connection(const std::filesystem::path& path) {
  reuse_freed_memory();
  auto conn = std::make_shared<Connection>();
  thread_started();
  try {
    std::thread([queue = conn->queue] {
      queue->serve();
      thread_ended();
    }).detach();
  } catch (const std::system_error& e) {
    thread_ended();
    throw DbError(e.what());
  }
  sqlite3* db = nullptr;
  // On failure `conn` goes with the exception, its queue closes, and the
  // thread ends without a connection.
  std::string error = open_on_this_thread(path, &db);
  if (!error.empty()) throw DbError(error);
  conn->queue->attach(db);
  co_return ConnectionHandle{conn};
}

bool wait_for_connections_to_close(std::chrono::milliseconds limit) {
  std::unique_lock lock(live_mu);
  return live_cv.wait_for(lock, limit, [] { return live_threads == 0; });
}

host::Async<ConnectionHandle> get_connection() {
  auto path = db_path();
  if (!path) throw DbError("Database path not initialized");
  register_vector_extension();
  co_return co_await open_connection(*path);
}

}  // namespace quillvane::db
