// Every statement on the table files.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "src/contracts/file_model.hpp"
#include "src/db/connection.hpp"

namespace quillvane::db {

class FilesRepository {
 public:
  // Opens the repository's own connection; throws what get_connection throws.
  static host::Async<FilesRepository> create();
  explicit FilesRepository(ConnectionHandle connection) : connection_(std::move(connection)) {}

  // What a delete came to: the rows it removed, or that the disk had no room
  // for the change, and nothing was deleted (the engine's error is logged).
  struct DeleteOutcome {
    std::int64_t rows = 0;
    bool disk_full = false;
  };

  // Each throws DbError with the repository's message and the cause beneath it.
  host::Async<std::optional<contracts::FileModel>> find_by_id(std::string id);
  host::Async<std::int64_t> insert(contracts::FileModel model);
  host::Async<DeleteOutcome> remove(std::string id);  // `delete` is a keyword

  // The select statement, shared with readers of a file row elsewhere.
  static const char* const kFindByIdSql;

 private:
  ConnectionHandle connection_;
};

}  // namespace quillvane::db
