// "create_project", "get_project", "get_projects", "update_project", "delete_project".
#include <optional>

#include "src/commands/command.hpp"
#include "src/contracts/project.hpp"
#include "src/db/repositories/projects_repository.hpp"
#include "src/db/utils.hpp"

namespace quillvane::commands {

namespace {

using contracts::ProjectModel;
using db::ProjectsRepository;

// The one failure message every handler here passes to open_repository.
constexpr const char* kNoRepository = "Failed to initialize project repository";

// Readers handed to required_arg and optional_arg for string and unsigned 64-bit arguments.
const host::ArgReader<std::string> kString = host::read_string;
const host::ArgReader<unsigned long long> kU64 = host::read_u64;

// Tags are converted before an id is made or the repository opened, so a bad request fails with
// CommandError without touching the database; the command answers null after the insert step
// succeeds.
host::Async<Json> create_project(const host::CommandMessage& m) {
  auto request = host::required_arg<contracts::CreateProjectRequest>(m, "request",
                                                                     contracts::read_create_project_request);
  ProjectModel model;
  try {
    model.tags = contracts::tags_to_column(request.tags);
  } catch (const std::exception&) {
    throw CommandError("Failed to parse request into ProjectModel");
  }
  // One `now` feeds both timestamps, so a new row starts with created_at equal to updated_at.
  auto now = db::current_timestamp();
  model.id = db::new_uuid_v7();
  model.user_id = std::move(request.user_id);
  model.name = std::move(request.name);
  model.description = std::move(request.description);
  model.created_at = now;
  model.updated_at = now;

  auto repo = co_await open_repository<ProjectsRepository>(kNoRepository);
  co_await step(repo.insert(std::move(model)), "Failed to insert project into database");
  co_return nullptr;
}

// The lookup is scoped by both id and userId, and a project owned by another user reads as not
// found.
host::Async<Json> get_project(const host::CommandMessage& m) {
  auto user_id = host::required_arg(m, "userId", kString);
  auto id = host::required_arg(m, "id", kString);
  auto repo = co_await open_repository<ProjectsRepository>(kNoRepository);
  std::optional<ProjectModel> found = co_await step(repo.find_by_id(id, user_id), "Failed to find project by id");
  // A missing project answers null, not an error, unlike update_project.
  if (!found) co_return nullptr;
  try {
    co_return contracts::to_json(contracts::to_project(*found));
  } catch (const std::exception&) {
    throw CommandError("Failed to convert ProjectModel to Project");
  }
}

host::Async<Json> get_projects(const host::CommandMessage& m) {
  auto user_id = host::required_arg(m, "userId", kString);
  // Absent limit and offset stay empty optionals and go to find_all as they are.
  auto limit = host::optional_arg(m, "limit", kU64);
  auto offset = host::optional_arg(m, "offset", kU64);
  auto repo = co_await open_repository<ProjectsRepository>(kNoRepository);
  std::vector<ProjectModel> models = co_await step(repo.find_all(user_id, limit, offset), "Failed to find all projects");
  Json out = Json::array();
  try {
    // One model that fails conversion fails the whole listing; no partial array is answered.
    for (const auto& model : models) out.push_back(contracts::to_json(contracts::to_project(model)));
  } catch (const std::exception&) {
    throw CommandError("Failed to convert ProjectModels to Projects");
  }
  co_return out;
}

// The stored row is loaded first so that id, user_id and created_at survive the update; only the
// request's fields and updated_at are replaced.
host::Async<Json> update_project(const host::CommandMessage& m) {
  auto user_id = host::required_arg(m, "userId", kString);
  auto request = host::required_arg<contracts::UpdateProjectRequest>(m, "request",
                                                                     contracts::read_update_project_request);
  auto repo = co_await open_repository<ProjectsRepository>(kNoRepository);
  std::optional<ProjectModel> found = co_await step(repo.find_by_id(request.id, user_id), "Failed to find project by id");
  // Unlike get_project, a missing project is an error that names the requested id.
  if (!found) throw CommandError("Project with id '" + request.id + "' not found");

  ProjectModel model = std::move(*found);
  model.name = std::move(request.name);
  // Every update rewrites name, description and tags: a missing value clears them.
  model.description = std::move(request.description);
  try {
    model.tags = contracts::tags_to_column(request.tags);
  } catch (const std::exception&) {
    throw CommandError("Failed to apply updates to project");
  }
  // Only updated_at is refreshed; created_at keeps the loaded value.
  model.updated_at = db::current_timestamp();

  co_await step(repo.update(std::move(model)), "Failed to update project");
  co_return nullptr;
}

host::Async<Json> delete_project(const host::CommandMessage& m) {
  // userId comes as its own argument while the id sits inside the request object; both go to
  // remove.
  auto user_id = host::required_arg(m, "userId", kString);
  auto request = host::required_arg<contracts::DeleteProjectRequest>(m, "request",
                                                                     contracts::read_delete_project_request);
  auto repo = co_await open_repository<ProjectsRepository>(kNoRepository);
  co_await step(repo.remove(request.id, user_id), "Failed to delete project");
  co_return nullptr;
}

}  // namespace

// The command names callers send, each paired with its handler.
std::vector<CommandSpec> project_commands() {
  return {
      {"create_project", create_project}, {"get_project", get_project},       {"get_projects", get_projects},
      {"update_project", update_project}, {"delete_project", delete_project},
  };
}

}  // namespace quillvane::commands
