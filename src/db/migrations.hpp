// The schema migrations and the one step that applies them.
#pragma once
#include <sqlite3.h>

#include <string>
#include <string_view>
#include <vector>

namespace quillvane::db {

// One folder of migrations/ as compiled into the program.
struct EmbeddedMigration {
  std::string_view id;  // folder name, e.g. "01-initial_migration"
  bool has_up;
  std::string_view up_sql;
};

struct Migration {
  int order;  // the integer before the first "-" of the id
  std::string id;
  std::string up_sql;
};

// Orders and checks a set of folders (order numbers from 1, consecutive,
// each with its up script); throws DbError otherwise.
std::vector<Migration> build_migrations(const std::vector<EmbeddedMigration>& folders);

// The compiled set, built on first use.
const std::vector<Migration>& migrations();

// Brings the database to the newest schema version in one transaction, or
// throws DbError and leaves the file as it was. Runs on a connection's worker.
void run_migrations(sqlite3* db);
// The same against an explicit set (tests).
void run_migrations(sqlite3* db, const std::vector<Migration>& set);

}  // namespace quillvane::db
