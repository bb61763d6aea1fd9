#include "src/db/connection.hpp"

#include <dlfcn.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <future>
#include <thread>

#include "host/log.hpp"
#include "src/db/migrations.hpp"

namespace quillvane::db {

namespace {
constexpr const char* kTarget = "app_lib::db::connection";
constexpr const char* kFileName = "quillvane.sqlite";
}  // namespace

DbError::DbError(std::string message, std::string cause_chain)
    : std::runtime_error(message), chain_(cause_chain.empty() ? message : message + ": " + cause_chain) {}

// ---------------------------------------------------------------------------
// The connection: an unbounded FIFO served by one thread that alone owns the
// sqlite3 handle.

// The queue lives apart from the Connection so that the worker thread can
// keep it alive on its own (see ~Connection).
struct WorkQueue {
  std::mutex mu;
  std::condition_variable cv;
  std::deque<detail::WorkItem> items;
  bool closed = false;       // every handle dropped
  bool worker_gone = false;  // the worker left its loop

  bool push(detail::WorkItem item) {
    {
      std::lock_guard lock(mu);
      if (closed || worker_gone) return false;
      items.push_back(std::move(item));
    }
    cv.notify_one();
    return true;
  }

  void close() {
    {
      std::lock_guard lock(mu);
      closed = true;
    }
    cv.notify_one();
  }

  // Runs on the worker thread for the connection's whole life.
  void serve(sqlite3* db) {
    for (;;) {
      detail::WorkItem item;
      {
        std::unique_lock lock(mu);
        cv.wait(lock, [&] { return closed || !items.empty(); });
        if (items.empty()) break;  // closed and drained
        item = std::move(items.front());
        items.pop_front();
      }
      item(db);
    }
    std::deque<detail::WorkItem> left;
    {
      std::lock_guard lock(mu);
      worker_gone = true;
      left.swap(items);
    }
    // Nothing can be left in practice (the queue closes only once nobody
    // holds a handle), but an item that is never answered would hang its caller.
    for (auto& item : left) item(nullptr);
    sqlite3_close(db);
  }
};

class Connection {
 public:
  Connection() : queue(std::make_shared<WorkQueue>()) {}
  ~Connection() {
    queue->close();
    if (!worker.joinable()) return;
    // The last handle may in principle be released on the worker itself;
    // joining there would deadlock, and the worker owns a share of the queue.
    if (worker.get_id() == std::this_thread::get_id()) worker.detach();
    else worker.join();
  }

  std::shared_ptr<WorkQueue> queue;
  std::thread worker;
};

namespace detail {
bool enqueue(Connection& c, WorkItem item) { return c.queue->push(std::move(item)); }
}  // namespace detail

// ---------------------------------------------------------------------------
// DB_PATH: set once, read without a lock afterwards.

namespace {
std::mutex db_path_mu;
std::atomic<const std::filesystem::path*> db_path_cell{nullptr};

bool set_db_path(const std::filesystem::path& path) {
  std::lock_guard lock(db_path_mu);
  if (db_path_cell.load(std::memory_order_acquire)) return false;
  // Intentionally leaked: readers may hold the pointer for the life of the process.
  db_path_cell.store(new std::filesystem::path(path), std::memory_order_release);
  return true;
}
}  // namespace

std::optional<std::filesystem::path> db_path() {
  const auto* p = db_path_cell.load(std::memory_order_acquire);
  if (!p) return std::nullopt;
  return *p;
}

namespace testing {
void reset_db_path() {
  std::lock_guard lock(db_path_mu);
  db_path_cell.store(nullptr, std::memory_order_release);
}
}  // namespace testing

// ---------------------------------------------------------------------------
// The vector-search extension (sqlite-vec's vec0.so, loaded once per process).

namespace {

using EntryPoint = int (*)(sqlite3*, char**, const sqlite3_api_routines*);

std::filesystem::path exe_dir() {
  std::error_code ec;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::filesystem::path{} : exe.parent_path();
}

EntryPoint load_vec0() {
  std::vector<std::filesystem::path> candidates;
  if (auto dir = exe_dir(); !dir.empty()) candidates.push_back(dir / "vec0.so");
  if (const char* env = std::getenv("QUILLVANE_VEC0"); env && *env) candidates.emplace_back(env);
#ifdef QV_VEC0_SO_PATH
  candidates.emplace_back(QV_VEC0_SO_PATH);
#endif
  std::string last_error = "vec0.so not found";
  for (const auto& path : candidates) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) continue;
    void* lib = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!lib) {
      const char* e = dlerror();
      last_error = e ? e : "dlopen failed";
      continue;
    }
    if (void* sym = dlsym(lib, "sqlite3_vec_init")) return reinterpret_cast<EntryPoint>(sym);
    last_error = fmt::format("{} has no sqlite3_vec_init", path.string());
    dlclose(lib);
  }
  host::log::warn(kTarget, "Vector extension unavailable: {}", last_error);
  return nullptr;
}

EntryPoint vec0_entry() {
  static EntryPoint entry = load_vec0();
  return entry;
}

// sqlite3_auto_extension keeps one registration per entry point, so calling
// it again is harmless; its result code is deliberately not examined.
void auto_register_vec0() {
  if (auto entry = vec0_entry()) sqlite3_auto_extension(reinterpret_cast<void (*)(void)>(entry));
}

}  // namespace

void register_vector_extension() {
  static std::once_flag once;
  std::call_once(once, auto_register_vec0);
}

// ---------------------------------------------------------------------------
// Opening a connection.

namespace {

std::string engine_message(sqlite3* db, int rc) {
  const char* m = db ? sqlite3_errmsg(db) : nullptr;
  return m && *m ? m : sqlite3_errstr(rc);
}

// Settings every connection gets. Debian's SQLite leaves foreign keys off by
// default, and the schema's ON DELETE actions depend on them.
std::optional<std::string> prepare(sqlite3* db) {
  sqlite3_busy_timeout(db, 5000);
  char* err = nullptr;
  if (sqlite3_exec(db, "PRAGMA foreign_keys = ON", nullptr, nullptr, &err) != SQLITE_OK) {
    std::string m = err ? err : "PRAGMA foreign_keys failed";
    sqlite3_free(err);
    return m;
  }
  return std::nullopt;
}

}  // namespace

host::Async<ConnectionHandle> open_connection(const std::filesystem::path& path) {
  auto conn = std::make_shared<Connection>();
  auto executor = co_await asio::this_coro::executor;
  auto initiate = [conn, executor, path](auto handler) mutable {
    auto shared = std::make_shared<decltype(handler)>(std::move(handler));
    // The worker must not answer before the thread object is stored in the
    // connection: the awaiting command may resume at once, finish and drop
    // the connection while the assignment below is still running.
    std::promise<void> stored;
    auto stored_gate = stored.get_future();
    conn->worker = std::thread([queue = conn->queue, shared, executor, path, gate = std::move(stored_gate)] {
      gate.wait();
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
        if (auto e = prepare(db)) error = *e;
      }
      if (!error.empty()) {
        sqlite3_close(db);
        asio::post(executor, [shared, error] { (*shared)(std::make_exception_ptr(DbError(error))); });
        return;
      }
      asio::post(executor, [shared] { (*shared)(std::exception_ptr{}); });
      queue->serve(db);
    });
    stored.set_value();
  };
  co_await asio::async_initiate<decltype(asio::use_awaitable), void(std::exception_ptr)>(std::move(initiate),
                                                                                         asio::use_awaitable);
  co_return ConnectionHandle{conn};
}

host::Async<ConnectionHandle> get_connection() {
  auto path = db_path();
  if (!path) throw DbError("Database path not initialized");
  auto_register_vec0();
  co_return co_await open_connection(*path);
}

// ---------------------------------------------------------------------------
// Start-up.

namespace {

void say(const std::string& line) {
  std::fputs(line.c_str(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

std::string io_message(const std::error_code& ec) { return ec.message(); }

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

void exec_or_throw(sqlite3* db, const char* sql) {
  char* err = nullptr;
  int rc = sqlite3_exec(db, sql, nullptr, nullptr, &err);
  if (rc != SQLITE_OK) {
    std::string m = err ? err : engine_message(db, rc);
    sqlite3_free(err);
    throw DbError(m);
  }
}

void configure_connection(sqlite3* db) {
  exec_or_throw(db, "PRAGMA journal_mode = WAL");
  exec_or_throw(db, "PRAGMA foreign_keys = ON");
}

}  // namespace

host::Async<void> init_database_at(const std::filesystem::path& data_dir) {
  register_vector_extension();

  std::error_code ec;
  struct stat st {};
  if (::stat(data_dir.c_str(), &st) != 0) {
    std::filesystem::create_directories(data_dir, ec);
    if (ec) throw DbError("Failed to create app data directory", io_message(ec));
  }

  const auto path = data_dir / kFileName;
  if (!set_db_path(path)) throw DbError("Database path already initialized");

  if (path.has_parent_path()) {
    std::filesystem::create_directories(path.parent_path(), ec);
    if (ec) throw DbError(io_message(ec));
  }

  say("Database path: " + path.string());
  host::log::info(kTarget, "Database initialized at: {}", path.string());

  {
    ConnectionHandle startup = co_await open_connection(path);
    co_await startup.call([](sqlite3* db) { test_connection(db); });
    co_await startup.call([](sqlite3* db) { run_migrations(db); });
    co_await startup.call([](sqlite3* db) { configure_connection(db); });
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
