// The database file and its connections. Each connection is served by a
// worker thread of its own that alone owns the SQLite handle; callers queue
// work items and await the reply without blocking a runtime worker.
#pragma once
#include <sqlite3.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "host/app.hpp"
#include "host/async.hpp"

namespace quillvane::db {

// An error with its chain of causes: what() is the outermost message;
// chain() joins every message with ": " (outermost first).
class DbError : public std::runtime_error {
 public:
  explicit DbError(std::string message, std::string cause_chain = {});
  const std::string& chain() const { return chain_; }

 private:
  std::string chain_;
};

class Connection;  // defined in connection.cpp: queue + worker thread

// A handle on one connection; dropping the last copy closes the queue, ends
// the worker thread and closes the connection.
class ConnectionHandle {
 public:
  // Runs `work` on the worker thread after every item queued before it and
  // returns its result; throws DbError("ConnectionClosed") when the worker is
  // gone, and rethrows what `work` threw. The result need not be
  // default-constructible.
  //
  // GCC 12 destroys a lambda or braced aggregate created inside a co_await
  // expression twice, so a capture such as a std::string is freed twice.
  // Name the work item first and pass it in:
  //   auto work = [id](sqlite3* db) { ... };
  //   auto rows = co_await connection.call(std::move(work));
  template <class F>
  auto call(F work) -> host::Async<std::invoke_result_t<F, sqlite3*>>;

  std::shared_ptr<Connection> impl;
};

// Opens a new connection on DB_PATH; DbError("Database path not initialized")
// before init_database.
host::Async<ConnectionHandle> get_connection();

// Opens a connection on an explicit file, exactly as get_connection does once
// it knows the path (benchmarks, tests, and the start-up step itself).
host::Async<ConnectionHandle> open_connection(const std::filesystem::path& path);

// One-time start-up initialisation; throws DbError (with its chain) on failure.
host::Async<void> init_database(host::App& app);
// The same steps with an explicit data directory (tests, and init_database itself).
host::Async<void> init_database_at(const std::filesystem::path& data_dir);

// DB_PATH once init_database has fixed it; nullopt before.
std::optional<std::filesystem::path> db_path();

// Registers the vector-search extension for every connection opened from now
// on (once per process).
void register_vector_extension();

// The orderly failure path: error record, modal "Database Error" dialog,
// line on standard error, non-zero exit. Does not return.
[[noreturn]] void fail_startup(host::App& app, const DbError& error);

namespace testing {
// Forgets DB_PATH so that one test process can start several databases.
// Never called by the program.
void reset_db_path();
}  // namespace testing

}  // namespace quillvane::db

#include "src/db/connection_impl.hpp"
