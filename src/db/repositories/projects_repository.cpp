/*
 * Runs the statements on the projects table, each as a work lambda handed to repository_call along
 * with connection_. Rows are mapped by position from kSelect through read_row. insert and update
 * share bind_model, which binds all seven fields at fixed positions, so both statements number
 * their placeholders the same way. Unsigned limits and offsets go through to_i64 before binding.
 * Reads and deletes match user_id as well as id, while update matches id only.
 */
#include "src/db/repositories/projects_repository.hpp"

#include <fmt/format.h>

#include <limits>

#include "host/log.hpp"
#include "src/db/repositories/repository_call.hpp"
#include "src/db/statement.hpp"

namespace quillvane::db {

using contracts::ProjectModel;

namespace {

constexpr const char* kTarget = "app_lib::db::repositories::projects_repository";
constexpr const char* kSelect = "SELECT id, user_id, name, description, tags, created_at, updated_at FROM projects";

std::string some(const std::optional<std::uint64_t>& v) { return v ? fmt::format("Some({})", *v) : "None"; }

ProjectModel read_row(const Statement& s) {
  // Positional: the brace order must follow both kSelect's columns and ProjectModel's member
  // order.
  return ProjectModel{s.text(0), s.text(1), s.text(2), s.optional_text(3), s.optional_text(4), s.int64(5), s.int64(6)};
}

// Limits are bound as signed 64-bit integers; a larger one cannot be bound.
std::int64_t to_i64(std::uint64_t v) {
  // Example: 9223372036854775808 (2^63) throws here, inside the work. repository_call then logs it
  // and reports it under "Failed to find all projects".
  if (v > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
    throw DbError(fmt::format("Value {} does not fit a signed 64-bit integer", v));
  return static_cast<std::int64_t>(v);
}

void bind_model(Statement& s, const ProjectModel& m) {
  // bind returns the statement, so the calls chain.
  s.bind(1, m.id).bind(2, m.user_id).bind(3, m.name).bind(4, m.description).bind(5, m.tags);
  s.bind(6, m.created_at).bind(7, m.updated_at);
}

}  // namespace

host::Async<ProjectsRepository> ProjectsRepository::create() { co_return ProjectsRepository(co_await get_connection()); }

host::Async<std::vector<ProjectModel>> ProjectsRepository::find_all(std::string user_id,
                                                                   std::optional<std::uint64_t> limit,
                                                                   std::optional<std::uint64_t> offset) {
  host::log::debug(kTarget, "Attempting to find all projects for user: {} with limit: {}, offset: {}", user_id,
                   some(limit), some(offset));
  auto work = [user_id, limit, offset](sqlite3* db) {
    std::string sql = kSelect;
    // An offset given without a limit is dropped: the third form has neither LIMIT nor OFFSET.
    if (limit && offset) sql += " WHERE user_id = ?1 ORDER BY updated_at DESC LIMIT ?2 OFFSET ?3";
    else if (limit) sql += " WHERE user_id = ?1 ORDER BY updated_at DESC LIMIT ?2";
    else sql += " WHERE user_id = ?1 ORDER BY updated_at DESC";
    host::log::debug(kTarget, "Executing query: {}", sql);
    Statement s(db, sql);
    s.bind(1, user_id);
    // These branches must test the same conditions as the SQL choice above, or a placeholder would
    // be left unbound or bound past the statement's parameters.
    if (limit && offset) {
      host::log::debug(kTarget, "Querying with limit: {} and offset: {}", *limit, *offset);
      s.bind(2, to_i64(*limit)).bind(3, to_i64(*offset));
    } else if (limit) {
      host::log::debug(kTarget, "Querying with limit: {}", *limit);
      s.bind(2, to_i64(*limit));
    } else {
      host::log::debug(kTarget, "Querying without limit or offset");
    }
    std::vector<ProjectModel> rows;
    while (s.step()) rows.push_back(read_row(s));
    host::log::debug(kTarget, "Successfully retrieved {} projects", rows.size());
    return rows;
  };
  co_return co_await repository_call(connection_, kTarget, "Failed to find all projects", std::move(work));
}

host::Async<std::optional<ProjectModel>> ProjectsRepository::find_by_id(std::string id, std::string user_id) {
  host::log::debug(kTarget, "Attempting to find project by id: {} for user: {}", id, user_id);
  auto work = [id, user_id](sqlite3* db) -> std::optional<ProjectModel> {
    std::string sql = std::string(kSelect) + " WHERE id = ?1 AND user_id = ?2";
    host::log::debug(kTarget, "Executing query: {}", sql);
    Statement s(db, sql);
    s.bind(1, id).bind(2, user_id);
    if (!s.step()) {
      host::log::debug(kTarget, "No project found with id: {} for user: {}", id, user_id);
      return std::nullopt;
    }
    // An unreadable row fails as DbError, not UnreadableRow.
    auto model = read_row(s);
    host::log::debug(kTarget, "Found project: {}", contracts::debug_text(model));
    return model;
  };
  co_return co_await repository_call(connection_, kTarget, "Failed to find a project by id", std::move(work));
}

host::Async<std::int64_t> ProjectsRepository::insert(ProjectModel model) {
  auto work = [model](sqlite3* db) {
    host::log::debug(kTarget, "Attempting to insert project: {}", contracts::debug_text(model));
    Statement s(db,
                "INSERT INTO projects (id, user_id, name, description, tags, created_at, updated_at) "
                "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)");
    bind_model(s, model);
    auto n = s.execute();
    host::log::debug(kTarget, "Insert successful, {} rows affectd", n);
    return n;
  };
  co_return co_await repository_call(connection_, kTarget, "Failed to insert a project", std::move(work));
}

// Unlike the knowledge-item update, updated_at is not stamped here; the caller's value is written
// as given.
host::Async<std::int64_t> ProjectsRepository::update(ProjectModel model) {
  auto work = [model](sqlite3* db) {
    host::log::debug(kTarget, "Executing update for project: {}", contracts::debug_text(model));
    // ?2 (user_id) and ?6 (created_at) are bound with the rest but never
    // change: ownership was checked when the row was read.
    Statement s(db, "UPDATE projects SET name = ?3, description = ?4, tags = ?5, updated_at = ?7 WHERE id = ?1");
    // Binding ?2 and ?6 succeeds even though the statement does not use them, because the highest
    // placeholder, ?7, makes indices 1 to 7 all valid.
    bind_model(s, model);
    auto n = s.execute();
    host::log::debug(kTarget, "Project update successful, {} rows affected", n);
    return n;
  };
  co_return co_await repository_call(connection_, kTarget, "Failed to update a project", std::move(work));
}

host::Async<std::int64_t> ProjectsRepository::remove(std::string id, std::string user_id) {
  host::log::debug(kTarget, "Attempting to delete project with id: {} for user: {}", id, user_id);
  auto work = [id, user_id](sqlite3* db) {
    Statement s(db, "DELETE FROM projects WHERE id = ?1 AND user_id = ?2");
    s.bind(1, id).bind(2, user_id);
    // 0 when no project with this id belongs to this user.
    auto n = s.execute();
    host::log::debug(kTarget, "Project deletion successful, {} rows affected", n);
    return n;
  };
  co_return co_await repository_call(connection_, kTarget, "Failed to delete a project", std::move(work));
}

}  // namespace quillvane::db
