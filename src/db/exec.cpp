/*
 * Runs SQL on a raw SQLite connection, turning any failure into a DbError with the engine's
 * message, and can abandon a transaction that is still open.
 */
#include "src/db/exec.hpp"

#include "src/db/db_error.hpp"

namespace quillvane::db {

std::string engine_message(sqlite3* db, int rc) {
  const char* m = db ? sqlite3_errmsg(db) : nullptr;
  return m && *m ? m : sqlite3_errstr(rc);
}

void exec(sqlite3* db, const char* sql) {
  char* err = nullptr;
  int rc = sqlite3_exec(db, sql, nullptr, nullptr, &err);
  if (rc != SQLITE_OK) {
    std::string m = err ? err : engine_message(db, rc);
    sqlite3_free(err);
    throw DbError(m);
  }
}

void rollback_if_open(sqlite3* db) noexcept {
  // Autocommit being off means a transaction is still open.
  if (!sqlite3_get_autocommit(db)) sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
}

}  // namespace quillvane::db
