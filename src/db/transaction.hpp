// Transactions over several statements of one command's connection.
#pragma once
#include <exception>

#include "host/async.hpp"
#include "src/db/connection.hpp"

namespace quillvane::db {

// BEGIN IMMEDIATE: takes the write lock before the first read, so that a
// read-change-write of one command cannot interleave with another's (the
// other waits for the busy timeout). Throws DbError with the engine's text.
host::Async<void> begin_immediate(ConnectionHandle& connection);
// Throws DbError with the engine's text; the transaction is then rolled back.
host::Async<void> commit(ConnectionHandle& connection);
// Ends an open transaction without its changes; never throws. Closing the
// connection would do the same, later.
host::Async<void> rollback(ConnectionHandle& connection);

// Runs `body` (a callable returning host::Async<void>) between BEGIN
// IMMEDIATE and COMMIT. Whatever fails after the BEGIN (the body with any
// exception, or the COMMIT) rolls the transaction back at once, before the
// failure is passed on as it was: the write lock is never held past the
// step, not even until the connection closes. A failed BEGIN throws its
// DbError with nothing to undo.
template <class Body>
host::Async<void> in_write_transaction(ConnectionHandle& connection, Body body) {
  co_await begin_immediate(connection);
  std::exception_ptr failure;
  try {
    co_await body();
    co_await commit(connection);
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    co_await rollback(connection);
    std::rethrow_exception(failure);
  }
}

}  // namespace quillvane::db
