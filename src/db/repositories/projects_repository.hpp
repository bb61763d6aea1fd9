// Every statement on the table projects.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "src/contracts/project.hpp"
#include "src/db/connection.hpp"

namespace quillvane::db {

class ProjectsRepository {
 public:
  // Opens the repository's own connection; throws what get_connection throws.
  static host::Async<ProjectsRepository> create();
  explicit ProjectsRepository(ConnectionHandle connection) : connection_(std::move(connection)) {}

  // Each throws DbError with the repository's message and the cause beneath it.
  host::Async<std::vector<contracts::ProjectModel>> find_all(std::string user_id, std::optional<std::uint64_t> limit,
                                                             std::optional<std::uint64_t> offset);
  host::Async<std::optional<contracts::ProjectModel>> find_by_id(std::string id, std::string user_id);
  host::Async<std::int64_t> insert(contracts::ProjectModel model);
  host::Async<std::int64_t> update(contracts::ProjectModel model);
  host::Async<std::int64_t> remove(std::string id, std::string user_id);  // `delete` is a keyword

 private:
  ConnectionHandle connection_;
};

}  // namespace quillvane::db
