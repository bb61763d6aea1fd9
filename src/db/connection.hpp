// The database file and its connections. Each connection is served by a
// worker thread of its own that alone owns the SQLite handle; callers queue
// work items and await the reply without blocking a runtime worker.
#pragma once
#include <sqlite3.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "host/async.hpp"
#include "src/db/db_error.hpp"

namespace quillvane::db {

class Connection;  // defined in connection.cpp: queue + worker thread

// A handle on one connection; dropping the last copy closes the queue; the
// worker thread then closes the connection and ends on its own, so whoever
// drops the handle (a pool worker) never waits for it.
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
// before the start-up has fixed it.
host::Async<ConnectionHandle> get_connection();

// Opens a connection on an explicit file, exactly as get_connection does once
// it knows the path (benchmarks, tests, and the start-up step itself).
host::Async<ConnectionHandle> open_connection(const std::filesystem::path& path);

// Waits until every connection opened by get_connection or open_connection
// has been closed by its thread, for at most `limit`; false when some are
// still open then.
bool wait_for_connections_to_close(std::chrono::milliseconds limit);

}  // namespace quillvane::db

#include "src/db/connection_impl.hpp"
