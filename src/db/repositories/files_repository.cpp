#include "src/db/repositories/files_repository.hpp"

#include "host/log.hpp"
#include "src/db/repositories/repository_call.hpp"
#include "src/db/statement.hpp"

namespace quillvane::db {

using contracts::FileModel;

namespace {

constexpr const char* kTarget = "app_lib::db::repositories::files_repository";

constexpr const char* kInsertSql =
    "INSERT INTO files (\n"
    "            id, original_name, file_path, file_type, file_size, mime_type,\n"
    "            hash, created_at, updated_at, sync_status, cloud_url\n"
    "        ) VALUES (\n"
    "            ?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11\n"
    "        )";

// The row as it came from the engine, before any mapping can fail.
std::string debug_row(const Statement& s) {
  std::string out = "{\n";
  for (int i = 0; i < s.column_count(); ++i) out += "    " + s.column_name(i) + ": " + s.debug_value(i) + ",\n";
  return out + "}";
}

}  // namespace

const char* const FilesRepository::kFindByIdSql =
    "SELECT \n"
    "            id, original_name, file_path, file_type, file_size, mime_type,\n"
    "            hash, created_at, updated_at, sync_status, cloud_url\n"
    "         FROM files";

host::Async<FilesRepository> FilesRepository::create() { co_return FilesRepository(co_await get_connection()); }

host::Async<std::optional<FileModel>> FilesRepository::find_by_id(std::string id) {
  host::log::debug(kTarget, "Attempting to find file by id:{}", id);
  auto work = [id](sqlite3* db) -> std::optional<FileModel> {
    std::string sql = std::string(kFindByIdSql) + " WHERE id = ?1";
    host::log::debug(kTarget, "Executing sql: {}", sql);
    Statement s(db, sql);
    s.bind(1, id);
    if (!s.step()) {
      host::log::debug(kTarget, "No file found with id: {}", id);
      return std::nullopt;
    }
    host::log::debug(kTarget, "Found file: {}", debug_row(s));
    return FileModel{s.text(0),  s.text(1),          s.text(2),  s.text(3),
                     s.int64(4), s.optional_text(5), s.text(6),  s.int64(7),
                     s.int64(8), s.text(9),          s.optional_text(10)};
  };
  co_return co_await repository_call(connection_, kTarget, "Failed to execute find_by_id", std::move(work));
}

host::Async<std::int64_t> FilesRepository::insert(FileModel model) {
  host::log::debug(kTarget, "Attempting to insert file: {}", contracts::debug_text(model));
  auto work = [model](sqlite3* db) {
    Statement s(db, kInsertSql);
    s.bind(1, model.id).bind(2, model.original_name).bind(3, model.file_path).bind(4, model.file_type);
    s.bind(5, model.file_size).bind(6, model.mime_type).bind(7, model.hash).bind(8, model.created_at);
    s.bind(9, model.updated_at).bind(10, model.sync_status).bind(11, model.cloud_url);
    auto n = s.execute();
    host::log::debug(kTarget, "file insert successful, {} rows affected", n);
    return n;
  };
  co_return co_await repository_call(connection_, kTarget, "Failed to execute insert", std::move(work));
}

// A delete writes to the write-ahead log, and the log grows at its end until
// a checkpoint lets it start over, so on a full disk even a delete fails.
// Once the log is checkpointed the next write reuses the log file from its
// start instead of growing it: one checkpoint and one more try, and the
// command is told when the disk is still too full.
host::Async<FilesRepository::DeleteOutcome> FilesRepository::remove(std::string id) {
  host::log::debug(kTarget, "Attempting to delete file with id: {}", id);
  auto work = [id](sqlite3* db) -> DeleteOutcome {
    for (int attempt = 0;; ++attempt) {
      Statement s(db, "DELETE FROM files WHERE id = ?1");
      s.bind(1, id);
      int rc = sqlite3_step(s.raw());
      if (rc == SQLITE_DONE) {
        auto n = static_cast<std::int64_t>(sqlite3_changes64(db));
        host::log::debug(kTarget, "file deletion successful, {} rows affected", n);
        return {n, false};
      }
      if ((rc & 0xff) != SQLITE_FULL) throw DbError(engine_error(db));
      host::log::error(kTarget, "Raw Sqlite error: {}", engine_error(db));
      if (attempt > 0) return {0, true};
      sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
    }
  };
  co_return co_await repository_call(connection_, kTarget, "Failed to execute delete", std::move(work));
}

}  // namespace quillvane::db
