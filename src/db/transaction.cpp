#include "src/db/transaction.hpp"

#include <string>

namespace quillvane::db {

namespace {

void exec(sqlite3* db, const char* sql) {
  char* err = nullptr;
  if (sqlite3_exec(db, sql, nullptr, nullptr, &err) != SQLITE_OK) {
    std::string m = err ? err : sqlite3_errmsg(db);
    sqlite3_free(err);
    throw DbError(m);
  }
}

}  // namespace

host::Async<void> begin_immediate(ConnectionHandle& connection) {
  auto work = [](sqlite3* db) { exec(db, "BEGIN IMMEDIATE"); };
  co_await connection.call(std::move(work));
}

host::Async<void> commit(ConnectionHandle& connection) {
  auto work = [](sqlite3* db) {
    try {
      exec(db, "COMMIT");
    } catch (...) {
      if (!sqlite3_get_autocommit(db)) sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
      throw;
    }
  };
  co_await connection.call(std::move(work));
}

host::Async<void> rollback(ConnectionHandle& connection) {
  auto work = [](sqlite3* db) {
    if (!sqlite3_get_autocommit(db)) sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
  };
  try {
    co_await connection.call(std::move(work));
  } catch (...) {
  }
}

}  // namespace quillvane::db
