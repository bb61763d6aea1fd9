/*
 * Moves projects between three forms: requests read from JSON, the table row whose tags are stored
 * as JSON text, and the answer record sent back as JSON. to_project turns a row into the answer by
 * parsing the tags column. tags_to_column does the reverse when a project is written.
 */
#include "src/contracts/project.hpp"

#include <fmt/format.h>

#include "src/contracts/knowledge_item_fields.hpp"

namespace quillvane::contracts {

namespace f = fields;

std::string debug_text(const ProjectModel& m) {
  const auto opt = f::debug_opt_multi_line;
  return fmt::format(
      "ProjectModel {{\n    id: {},\n    user_id: {},\n    name: {},\n    description: {},\n    tags: {},\n"
      "    created_at: {},\n    updated_at: {},\n}}",
      f::debug_quote(m.id), f::debug_quote(m.user_id), f::debug_quote(m.name), opt(m.description), opt(m.tags),
      m.created_at, m.updated_at);
}

Json to_json(const Project& p) {
  Json j = Json::object();
  j["id"] = p.id;
  j["userId"] = p.user_id;
  j["name"] = p.name;
  j["description"] = f::nullable(p.description);
  // Absent tags become JSON null rather than a missing key, like description, so the answer
  // carries every key each time.
  if (p.tags) j["tags"] = *p.tags;
  else j["tags"] = nullptr;
  j["createdAt"] = p.created_at;
  j["updatedAt"] = p.updated_at;
  return j;
}

CreateProjectRequest read_create_project_request(const Json& v) {
  const Json& o = f::expect_object(v, "CreateProjectRequest");
  CreateProjectRequest r;
  r.user_id = f::req_string(o, "userId");
  r.name = f::req_string(o, "name");
  r.description = f::opt_string(o, "description");
  r.tags = f::opt_string_list(o, "tags");
  return r;
}

UpdateProjectRequest read_update_project_request(const Json& v) {
  const Json& o = f::expect_object(v, "UpdateProjectRequest");
  UpdateProjectRequest r;
  // name is required here as in create, and no userId is read.
  r.id = f::req_string(o, "id");
  r.name = f::req_string(o, "name");
  r.description = f::opt_string(o, "description");
  r.tags = f::opt_string_list(o, "tags");
  return r;
}

DeleteProjectRequest read_delete_project_request(const Json& v) {
  const Json& o = f::expect_object(v, "DeleteProjectRequest");
  return DeleteProjectRequest{f::req_string(o, "id")};
}

std::optional<std::string> tags_to_column(const std::optional<std::vector<std::string>>& tags) {
  // An empty list is stored as NULL, so reading it back through to_project gives none rather than
  // an empty list.
  if (!tags || tags->empty()) return std::nullopt;
  // Invalid UTF-8 in a tag cannot come from the page (it speaks JSON), but a
  // throwing dump would lose the request; replace instead.
  return Json(*tags).dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::vector<std::string> tags_from_column(const std::string& text) {
  Json v = host::parse_strict(text);
  if (!v.is_array()) throw host::JsonError(host::describe_invalid_type(v, "a sequence"));
  std::vector<std::string> out;
  // Any element that is not a string fails the whole column rather than being skipped, e.g. ["a",
  // 1] throws.
  for (const auto& e : v) {
    if (!e.is_string()) throw host::JsonError(host::describe_invalid_type(e, "a string"));
    out.push_back(e.get<std::string>());
  }
  return out;
}

Project to_project(const ProjectModel& m) {
  // tags starts as none and is filled only when the column is not NULL, so a NULL column maps to
  // none.
  Project p{m.id, m.user_id, m.name, m.description, std::nullopt, m.created_at, m.updated_at};
  if (m.tags) p.tags = tags_from_column(*m.tags);
  return p;
}

}  // namespace quillvane::contracts
