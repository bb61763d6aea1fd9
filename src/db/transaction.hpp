// Transactions over several statements of one command's connection.
#pragma once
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

}  // namespace quillvane::db
