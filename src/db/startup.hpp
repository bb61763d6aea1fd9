// The database's one-time start-up: data folder, DB_PATH, connection test,
// schema migration, WAL, the listing's indexes.
#pragma once
#include <filesystem>

#include "host/app.hpp"
#include "host/async.hpp"
#include "src/db/db_error.hpp"

namespace quillvane::db {

// One-time start-up initialisation; throws DbError (with its chain) on failure.
host::Async<void> init_database(host::App& app);
// The same steps with an explicit data directory (tests, and init_database itself).
host::Async<void> init_database_at(const std::filesystem::path& data_dir);

// The orderly failure path: error record, modal "Database Error" dialog,
// line on standard error, non-zero exit. Does not return.
[[noreturn]] void fail_startup(host::App& app, const DbError& error);

// Closes the idle connection that a successful start-up keeps open on the
// file (see startup.cpp); runs at exit. Harmless when there is none.
void release_database_anchor();

// The program's last step on the database, on every orderly way out: waits a
// little for commands' connections to close, copies the write-ahead log into
// the file and closes the idle connection, which as the last one removes the
// log, so the database file alone holds everything written. Harmless when the
// database was never opened or is already closed.
void close_database();

// The same close when the program ends at once (a stop that cannot wait):
// nothing here waits, neither for a command's connection nor for a lock. The
// log is copied into the file when no other connection stands in the way,
// and left beside it otherwise (the next start reads it: nothing committed
// is lost). Does nothing while close_database runs on another thread.
void close_database_without_waiting();

}  // namespace quillvane::db
