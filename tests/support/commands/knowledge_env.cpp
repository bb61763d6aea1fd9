/*
 * Builds one test environment per process inside a temporary directory and offers helpers around
 * it. env() points HOME and the XDG variables there, starts logging and creates the database on
 * first use. LogTail reads what the log gained after it was constructed. invoke runs commands. Sql
 * opens a separate connection to the same database file. make_model and insert_model create
 * knowledge items through the repository. invoke, insert_model, LogTail and Sql all go through
 * env(), so the database exists before they touch it.
 */
#include "support/commands/knowledge_env.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>

#include "host/async.hpp"
#include "host/log.hpp"
#include "src/contracts/content_data.hpp"
#include "src/db/connection.hpp"
#include "src/db/db_path.hpp"
#include "src/db/startup.hpp"
#include "src/db/repositories/knowledge_items_repository.hpp"
#include "src/db/utils.hpp"
#include "support/temp_dir.hpp"

namespace kt {

const Env& env() {
  // The initializer of a function-local static runs once, on the first call. The variables are set
  // before logging and the database start, so any path code reading them also lands inside the
  // temporary directory.
  static const Env e = [] {
    static qvtest::TempDir dir;  // lives until the process ends
    for (const char* var : {"HOME", "XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"})
      setenv(var, dir.path().c_str(), 1);
    Env out{dir.path(), dir.path() / "data" / "quillvane.sqlite", dir.path() / "logs" / "Quillvane.log"};
    host::log::init(dir.path() / "logs", "Quillvane.log");
    host::block_on(quillvane::db::init_database_at(dir.path() / "data"));
    return out;
  }();
  return e;
}

LogTail::LogTail() {
  std::error_code ec;
  // Records the log's current size, so lines() returns only text written afterwards. A log that
  // does not exist yet counts as size 0.
  start_ = std::filesystem::file_size(env().log_file, ec);
  if (ec) start_ = 0;
}

std::vector<std::string> LogTail::lines() const {
  // Buffered log lines are flushed to the file first, or recent lines would be missing.
  host::log::flush();
  std::ifstream in(env().log_file, std::ios::binary);
  in.seekg(static_cast<std::streamoff>(start_));
  std::vector<std::string> out;
  std::string line;
  while (std::getline(in, line)) out.push_back(line);
  return out;
}

std::vector<std::string> LogTail::messages(const std::string& needle) const {
  std::vector<std::string> out;
  for (const auto& l : lines()) {
    if (l.find(needle) == std::string::npos) continue;
    // Uses the first "] " in the line. For "[info] item saved" the message is "item saved"; a
    // matching line without "] " is returned whole.
    auto at = l.find("] ");
    out.push_back(at == std::string::npos ? l : l.substr(at + 2));
  }
  return out;
}

Answer invoke(const std::string& name, Json args) {
  env();
  return qvtest::call_command(name, std::move(args));
}

Sql::Sql() {
  if (sqlite3_open(env().db_file.c_str(), &db_) != SQLITE_OK) throw std::runtime_error("open failed");
  // A busy database makes statements wait up to 5000 ms instead of failing at once while another
  // connection holds the file.
  sqlite3_busy_timeout(db_, 5000);
  // SQLite's foreign-key enforcement is a per-connection setting and is off by default, so it is
  // turned on for this connection.
  exec("PRAGMA foreign_keys = ON");
}

Sql::~Sql() { sqlite3_close(db_); }

void Sql::exec(const std::string& sql) {
  char* err = nullptr;
  if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
    std::string msg = err ? err : "error";
    sqlite3_free(err);
    throw std::runtime_error(msg + " in: " + sql);
  }
}

namespace {
// Finalizes on scope exit, including when prepare or a step throws. Finalizing a null statement is
// a no-op in SQLite.
struct Stmt {
  sqlite3_stmt* s = nullptr;
  ~Stmt() { sqlite3_finalize(s); }
};
void prepare(sqlite3* db, Stmt& st, const std::string& sql, const std::vector<std::string>& params) {
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st.s, nullptr) != SQLITE_OK)
    throw std::runtime_error(std::string(sqlite3_errmsg(db)) + " in: " + sql);
  // Parameters bind as text to ?1, ?2, … in order. SQLITE_TRANSIENT makes SQLite copy each string
  // before the call returns.
  for (std::size_t i = 0; i < params.size(); ++i)
    sqlite3_bind_text(st.s, static_cast<int>(i + 1), params[i].c_str(), -1, SQLITE_TRANSIENT);
}
}  // namespace

std::optional<std::string> Sql::text(const std::string& sql, const std::vector<std::string>& params) {
  Stmt st;
  prepare(db_, st, sql, params);
  // Only the first row is read. A query that returns no row throws instead of yielding nothing.
  if (sqlite3_step(st.s) != SQLITE_ROW) throw std::runtime_error("no row: " + sql);
  if (sqlite3_column_type(st.s, 0) == SQLITE_NULL) return std::nullopt;
  return std::string(reinterpret_cast<const char*>(sqlite3_column_text(st.s, 0)));
}

std::int64_t Sql::integer(const std::string& sql, const std::vector<std::string>& params) {
  Stmt st;
  prepare(db_, st, sql, params);
  if (sqlite3_step(st.s) != SQLITE_ROW) throw std::runtime_error("no row: " + sql);
  // SQLite converts a NULL column to 0 here, so NULL and 0 cannot be told apart.
  return sqlite3_column_int64(st.s, 0);
}

quillvane::contracts::KnowledgeItemModel make_model(const std::string& user_id, const std::string& id,
                                                    const std::string& kind, const std::string& title) {
  quillvane::contracts::KnowledgeItemModel m;
  m.id = id;
  m.user_id = user_id;
  m.title = title;
  // The content is an empty ContentData serialized to text. Its hash is computed from that same
  // text, so the two fields always agree.
  m.content = quillvane::contracts::to_json_text(quillvane::contracts::ContentData{});
  m.content_hash = quillvane::contracts::content_hash(m.content);
  m.knowledge_item_type = kind;
  m.source_type = "user";
  m.metadata = R"({"description":null,"tags":[],"projectName":null,"isStarred":false})";
  m.created_at = m.updated_at = quillvane::db::current_timestamp();
  m.embedding_status = "pending";
  return m;
}

void insert_model(const quillvane::contracts::KnowledgeItemModel& model) {
  env();
  // The model is passed by value into the coroutine, so its frame owns a copy. block_on waits
  // until both the repository creation and the insert have finished.
  host::block_on([](quillvane::contracts::KnowledgeItemModel m) -> host::Async<void> {
    auto repo = co_await quillvane::db::KnowledgeItemsRepository::create();
    co_await repo.insert(std::move(m));
  }(model));
}

std::string new_id() { return quillvane::db::new_uuid_v7(); }

}  // namespace kt
