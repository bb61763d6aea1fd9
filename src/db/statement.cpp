/*
 * Wraps one prepared SQLite statement: the constructor prepares the text, the bind overloads fill
 * its parameters, step or execute runs it, and the typed readers take columns from the current
 * row. Every engine failure becomes a DbError carrying the connection's message through
 * engine_error. Parameters are bound before the first step, and the readers are meaningful only
 * after step answered true. The readers check the storage class strictly and never convert, so a
 * value of the wrong class throws type_error.
 */
#include "src/db/statement.hpp"

#include <fmt/format.h>

#include "src/db/connection.hpp"
#include "src/db/utils.hpp"

namespace quillvane::db {

std::string engine_error(sqlite3* db) {
  const char* m = sqlite3_errmsg(db);
  return m ? m : "unknown database error";
}

Statement::Statement(sqlite3* db, std::string_view sql) : db_(db) {
  if (sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &stmt_, nullptr) != SQLITE_OK) {
    // The engine's text is copied first, because a later call on the connection may replace it.
    std::string m = engine_error(db);
    sqlite3_finalize(stmt_);
    stmt_ = nullptr;
    throw DbError(m);
  }
}

Statement::~Statement() { sqlite3_finalize(stmt_); }

namespace {
void check_bind(sqlite3* db, int rc) {
  if (rc != SQLITE_OK) throw DbError(engine_error(db));
}
}  // namespace

Statement& Statement::bind(int index, std::string_view text) {
  // SQLITE_TRANSIENT makes the engine copy the bytes now, so the caller's buffer need not outlive
  // the bind.
  check_bind(db_, sqlite3_bind_text(stmt_, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT));
  return *this;
}

Statement& Statement::bind(int index, const std::optional<std::string>& text) {
  if (text) return bind(index, std::string_view(*text));
  return bind_null(index);
}

Statement& Statement::bind(int index, std::int64_t value) {
  check_bind(db_, sqlite3_bind_int64(stmt_, index, value));
  return *this;
}

// SQLite has no boolean class, so the value is stored as an integer and read back with int64.
Statement& Statement::bind(int index, bool value) { return bind(index, static_cast<std::int64_t>(value ? 1 : 0)); }

Statement& Statement::bind_null(int index) {
  check_bind(db_, sqlite3_bind_null(stmt_, index));
  return *this;
}

bool Statement::step() {
  int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  // Any other result code, such as SQLITE_BUSY or a constraint failure, ends up here.
  throw DbError(engine_error(db_));
}

// Rows a query yields are stepped past and dropped. sqlite3_changes64 counts the rows changed by
// the connection's most recent INSERT, UPDATE or DELETE.
std::int64_t Statement::execute() {
  while (step()) {
  }
  return sqlite3_changes64(db_);
}

// The engine's name of the column's storage class, as the error texts show it.
std::string_view Statement::type_name(int column) const {
  // The index is SQLite's type code (INTEGER 1, FLOAT 2, TEXT 3, BLOB 4, NULL 5), and slot 0 is
  // never used; a column holding 2.5 has code 2 and gives "Real".
  static constexpr std::string_view kTypes[] = {"", "Integer", "Real", "Text", "Blob", "Null"};
  int t = sqlite3_column_type(stmt_, column);
  return (t >= 1 && t <= 5) ? kTypes[t] : "Unknown";
}

// Reading text from an integer column named size at index 2 gives "Invalid column type Integer at
// index: 2, name: size".
DbError Statement::type_error(int column) const {
  return DbError(fmt::format("Invalid column type {} at index: {}, name: {}", type_name(column), column,
                             column_name(column)));
}

std::string Statement::text(int column) const {
  // A NULL throws here too; optional_text is the reader for columns that may be NULL.
  if (sqlite3_column_type(stmt_, column) != SQLITE_TEXT) throw type_error(column);
  auto p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
  // The length comes from sqlite3_column_bytes, taken after sqlite3_column_text, so a text with
  // embedded zero bytes is kept whole.
  return std::string(p, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column)));
}

std::optional<std::string> Statement::optional_text(int column) const {
  if (sqlite3_column_type(stmt_, column) == SQLITE_NULL) return std::nullopt;
  return text(column);
}

std::int64_t Statement::int64(int column) const {
  // A REAL such as 3.0 throws rather than being truncated.
  if (sqlite3_column_type(stmt_, column) != SQLITE_INTEGER) throw type_error(column);
  return sqlite3_column_int64(stmt_, column);
}

bool Statement::is_null(int column) const { return sqlite3_column_type(stmt_, column) == SQLITE_NULL; }

int Statement::column_count() const { return sqlite3_column_count(stmt_); }

std::string Statement::column_name(int column) const {
  const char* n = sqlite3_column_name(stmt_, column);
  return n ? n : "";
}

// This never throws on the type. Text goes through debug_quote, so it cannot break a log line, and
// a blob shows only its size, e.g. Blob(16 bytes).
std::string Statement::debug_value(int column) const {
  switch (sqlite3_column_type(stmt_, column)) {
    case SQLITE_NULL: return "Null";
    case SQLITE_INTEGER: return fmt::format("Integer({})", sqlite3_column_int64(stmt_, column));
    case SQLITE_FLOAT: return fmt::format("Real({})", sqlite3_column_double(stmt_, column));
    case SQLITE_TEXT: {
      auto p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
      return "Text(" + debug_quote(std::string_view(p, sqlite3_column_bytes(stmt_, column))) + ")";
    }
    default: return fmt::format("Blob({} bytes)", sqlite3_column_bytes(stmt_, column));
  }
}

}  // namespace quillvane::db
