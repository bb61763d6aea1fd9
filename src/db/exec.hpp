// Running SQL text without results on a raw connection, and the engine's
// words for a failure.
#pragma once
#include <sqlite3.h>

#include <string>

namespace quillvane::db {

// The connection's last message, or the meaning of the result code when it
// has none.
std::string engine_message(sqlite3* db, int rc);

// Runs every statement of `sql`; throws DbError with the engine's text.
void exec(sqlite3* db, const char* sql);
inline void exec(sqlite3* db, const std::string& sql) { exec(db, sql.c_str()); }

// Ends a transaction still open on `db` without its changes; never throws.
void rollback_if_open(sqlite3* db) noexcept;

}  // namespace quillvane::db
