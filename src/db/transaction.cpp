/*
 * Each of these steps hands one SQL statement to connection.call, so it runs on the connection's
 * own thread while the coroutine waits for its result or exception.
 */
#include "src/db/transaction.hpp"

#include "src/db/exec.hpp"

namespace quillvane::db {

host::Async<void> begin_immediate(ConnectionHandle& connection) {
  auto work = [](sqlite3* db) { exec(db, "BEGIN IMMEDIATE"); };
  co_await connection.call(std::move(work));
}

host::Async<void> commit(ConnectionHandle& connection) {
  auto work = [](sqlite3* db) {
    try {
      exec(db, "COMMIT");
    } catch (...) {
      // A failed COMMIT can leave the transaction open, so it is rolled back before the error goes
      // on.
      rollback_if_open(db);
      throw;
    }
  };
  co_await connection.call(std::move(work));
}

host::Async<void> rollback(ConnectionHandle& connection) {
  auto work = [](sqlite3* db) {
    rollback_if_open(db);
  };
  // Swallowing every failure lets in_write_transaction rethrow the original error.
  try {
    co_await connection.call(std::move(work));
  } catch (...) {
  }
}

}  // namespace quillvane::db
