// A prepared statement bound to one connection, used only on that
// connection's worker thread. Every value reaches SQL as a bound parameter.
#pragma once
#include <sqlite3.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "src/db/db_error.hpp"

namespace quillvane::db {

class Statement {
 public:
  // Throws DbError with the engine's message when the text does not prepare.
  Statement(sqlite3* db, std::string_view sql);
  ~Statement();
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  // Parameters are numbered from 1 (?1, ?2, ...).
  Statement& bind(int index, std::string_view text);
  Statement& bind(int index, const std::string& text) { return bind(index, std::string_view(text)); }
  Statement& bind(int index, const char* text) { return bind(index, std::string_view(text)); }
  Statement& bind(int index, const std::optional<std::string>& text);  // NULL when absent
  Statement& bind(int index, std::int64_t value);
  Statement& bind(int index, bool value);  // 1 or 0
  Statement& bind_null(int index);

  // True when a row is ready, false when the statement is done; throws
  // DbError with the engine's message on failure.
  bool step();
  // Runs the statement to its end and answers the number of changed rows.
  std::int64_t execute();

  // Column readers for the current row; throw DbError "Invalid column type
  // <type> at index: <i>, name: <name>" when the value does not fit.
  std::string text(int column) const;
  std::optional<std::string> optional_text(int column) const;
  std::int64_t int64(int column) const;
  bool is_null(int column) const;
  int column_count() const;
  std::string column_name(int column) const;
  // A column's value in debug form: Null, Integer(1), Real(1.5), Text("..."), Blob(n bytes).
  std::string debug_value(int column) const;

  sqlite3_stmt* raw() const { return stmt_; }

 private:
  std::string_view type_name(int column) const;
  DbError type_error(int column) const;

  sqlite3* db_;
  sqlite3_stmt* stmt_ = nullptr;
};

// The engine's last error text on `db`.
std::string engine_error(sqlite3* db);

}  // namespace quillvane::db
