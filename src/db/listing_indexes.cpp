#include "src/db/listing_indexes.hpp"

#include <chrono>
#include <string>

#include "host/log.hpp"
#include "src/db/connection.hpp"
#include "src/db/exec.hpp"

namespace quillvane::db {

namespace {

constexpr const char* kTarget = "app_lib::db::listing_indexes";

// Changes whenever the schema does, so it tells whether anything was created.
int schema_version(sqlite3* db) {
  sqlite3_stmt* stmt = nullptr;
  int v = -1;
  if (sqlite3_prepare_v2(db, "PRAGMA schema_version", -1, &stmt, nullptr) == SQLITE_OK &&
      sqlite3_step(stmt) == SQLITE_ROW)
    v = sqlite3_column_int(stmt, 0);
  sqlite3_finalize(stmt);
  return v;
}

}  // namespace

// One index per sort column, each led by user_id so that a page is a range
// of one user's entries read in order (backwards for the descending orders).
// Entries of one second tie on the sort column and fall back to the rowid the
// index carries, so the order is total and pages at successive offsets never
// repeat or skip an item. The trailing columns are the listing's equality and
// time filters: a filtered page is decided from the index entries alone and
// only its rows are read from the table (whose content may be large).
const std::vector<std::string_view>& listing_index_statements() {
  static const std::vector<std::string_view> statements = {
      "CREATE INDEX IF NOT EXISTS idx_knowledge_items_user_updated ON knowledge_items "
      "(user_id, updated_at, knowledge_item_type, project_id, is_favourite, created_at)",
      "CREATE INDEX IF NOT EXISTS idx_knowledge_items_user_created ON knowledge_items "
      "(user_id, created_at, knowledge_item_type, project_id, is_favourite)",
      "CREATE INDEX IF NOT EXISTS idx_knowledge_items_user_title ON knowledge_items "
      "(user_id, title, knowledge_item_type, project_id, is_favourite, created_at)",
  };
  return statements;
}

void ensure_listing_indexes(sqlite3* db) {
  const auto start = std::chrono::steady_clock::now();
  const int before = schema_version(db);
  exec(db, "BEGIN");
  try {
    for (auto sql : listing_index_statements()) exec(db, std::string(sql));
    exec(db, "COMMIT");
  } catch (...) {
    rollback_if_open(db);
    throw;
  }
  // Building them reads every row once: worth a record on a large library.
  if (schema_version(db) != before)
    host::log::info(kTarget, "Listing indexes created in {} ms",
                    std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
                        .count());
}

}  // namespace quillvane::db
