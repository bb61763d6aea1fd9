// The project records: the table row, the answer record and the requests.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/json.hpp"

namespace quillvane::contracts {

using host::Json;

// One row of the table projects, fields in column order.
struct ProjectModel {
  std::string id;
  std::string user_id;
  std::string name;
  std::optional<std::string> description;
  std::optional<std::string> tags;  // compact JSON array text, or NULL
  std::int64_t created_at = 0;
  std::int64_t updated_at = 0;
};

// The multi-line debug form used in the repository's debug records.
std::string debug_text(const ProjectModel& m);

// The answer record.
struct Project {
  std::string id;
  std::string user_id;
  std::string name;
  std::optional<std::string> description;
  std::optional<std::vector<std::string>> tags;
  std::int64_t created_at = 0;
  std::int64_t updated_at = 0;
};

Json to_json(const Project& p);

struct CreateProjectRequest {
  std::string user_id;
  std::string name;
  std::optional<std::string> description;
  std::optional<std::vector<std::string>> tags;
};

struct UpdateProjectRequest {
  std::string id;
  std::string name;
  std::optional<std::string> description;
  std::optional<std::vector<std::string>> tags;
};

struct DeleteProjectRequest {
  std::string id;
};

// Readers: throw host::JsonError with the reader's description of the fault.
CreateProjectRequest read_create_project_request(const Json& v);
UpdateProjectRequest read_update_project_request(const Json& v);
DeleteProjectRequest read_delete_project_request(const Json& v);

// Tags as stored: none or an empty list is NULL, otherwise compact JSON.
std::optional<std::string> tags_to_column(const std::optional<std::vector<std::string>>& tags);
// The stored text read back as an array of strings; throws host::JsonError
// when it is anything else (trailing text included).
std::vector<std::string> tags_from_column(const std::string& text);

// Throws host::JsonError when the tags text is not a JSON array of strings.
Project to_project(const ProjectModel& m);

}  // namespace quillvane::contracts
