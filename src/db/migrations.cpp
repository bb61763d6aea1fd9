#include "src/db/migrations.hpp"

#include <algorithm>
#include <charconv>

#include "host/log.hpp"
#include "migrations_data.hpp"
#include "src/db/connection.hpp"
#include "src/db/exec.hpp"

namespace quillvane::db {

namespace {

constexpr const char* kTarget = "app_lib::db::migrations";

std::string engine_message(sqlite3* db) {
  const char* m = sqlite3_errmsg(db);
  return m ? m : "unknown database error";
}

long long user_version(sqlite3* db) {
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db, "PRAGMA user_version", -1, &stmt, nullptr) != SQLITE_OK) throw DbError(engine_message(db));
  long long v = 0;
  int rc = sqlite3_step(stmt);
  if (rc == SQLITE_ROW) v = sqlite3_column_int64(stmt, 0);
  // The statement is finalized before either throw, so it never outlives the call.
  sqlite3_finalize(stmt);
  if (rc != SQLITE_ROW) throw DbError(engine_message(db));
  return v;
}

}  // namespace

std::vector<Migration> build_migrations(const std::vector<EmbeddedMigration>& folders) {
  std::vector<Migration> set;
  for (const auto& f : folders) {
    auto dash = f.id.find('-');
    // Without a "-", find gives npos and the whole id is the number; "01-initial_migration" yields
    // "01", which is order 1.
    std::string_view number = f.id.substr(0, dash);
    int order = 0;
    auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), order);
    // Rejects trailing text in the number, as in "1a-x", and an empty prefix, as in "-x".
    if (ec != std::errc{} || end != number.data() + number.size() || number.empty())
      throw DbError(fmt::format("Migration folder '{}' has no order number", f.id));
    if (!f.has_up) throw DbError(fmt::format("Migration '{}' has no up.sql", f.id));
    set.push_back({order, std::string(f.id), std::string(f.up_sql)});
  }
  if (set.empty()) throw DbError("No migrations found");
  std::sort(set.begin(), set.end(), [](const Migration& a, const Migration& b) { return a.order < b.order; });
  // Sorted orders {1, 2, 4} fail at index 2, which expects 3; a duplicate in {1, 1} fails at index
  // 1, which expects 2.
  for (std::size_t i = 0; i < set.size(); ++i)
    if (set[i].order != static_cast<int>(i) + 1)
      throw DbError(fmt::format("Migration '{}' is out of sequence: expected order {}", set[i].id, i + 1));
  return set;
}

const std::vector<Migration>& migrations() {
  // The set is a function-local static, so it is built once, thread-safely, on first use; if
  // building throws, the next call tries again.
  static const std::vector<Migration> set = build_migrations(
      std::vector<EmbeddedMigration>(std::begin(generated::kMigrations), std::end(generated::kMigrations)));
  return set;
}

void run_migrations(sqlite3* db) { run_migrations(db, migrations()); }

void run_migrations(sqlite3* db, const std::vector<Migration>& set) {
  const long long target = static_cast<long long>(set.size());
  const long long current = user_version(db);
  host::log::debug(kTarget, "Current schema version: {}, latest migration: {}", current, target);
  if (current == target) {
    host::log::info(kTarget, "Database schema is up to date (version {})", current);
    return;
  }
  if (current > target)
    throw DbError(fmt::format("Database schema version {} is newer than this build supports ({})", current, target));
  if (current < 0) throw DbError(fmt::format("Invalid database schema version {}", current));

  exec(db, "BEGIN");
  try {
    for (const auto& m : set) {
      // From version 2 with five migrations, only orders 3, 4 and 5 run.
      if (m.order <= current) continue;
      host::log::debug(kTarget, "Applying migration {}", m.id);
      exec(db, m.up_sql);
    }
    // Setting the version inside the same transaction means it commits or rolls back together with
    // the scripts.
    exec(db, fmt::format("PRAGMA user_version = {}", target));
    exec(db, "COMMIT");
  } catch (...) {
    // A failed COMMIT may already have ended the transaction.
    rollback_if_open(db);
    throw;
  }
  host::log::info(kTarget, "Database schema migrated from version {} to version {}", current, target);
}

}  // namespace quillvane::db
