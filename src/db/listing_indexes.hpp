// Indexes that let the item listing read its pages in order instead of
// sorting the user's whole library. They are not part of the schema
// migration: the schema version stays what it is, so a database file moves
// freely between this build and one without them.
#pragma once
#include <sqlite3.h>

#include <string_view>
#include <vector>

namespace quillvane::db {

// The statements, in creation order; each is CREATE INDEX IF NOT EXISTS.
const std::vector<std::string_view>& listing_index_statements();

// Creates whatever of them is missing, in one transaction. Throws DbError.
void ensure_listing_indexes(sqlite3* db);

}  // namespace quillvane::db
