// The stored-file records: one row of the table files and the upload request.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "host/json.hpp"

namespace quillvane::contracts {

using host::Json;

// One row of the table files, fields in column order.
struct FileModel {
  std::string id;
  std::string original_name;
  std::string file_path;
  std::string file_type;
  std::int64_t file_size = 0;
  std::optional<std::string> mime_type;
  std::string hash;
  std::int64_t created_at = 0;
  std::int64_t updated_at = 0;
  std::string sync_status;
  std::optional<std::string> cloud_url;
};

// The eleven snake_case keys in column order ("get_file").
Json to_json(const FileModel& m);
// The camelCase form used inside an item-with-file answer.
Json to_camel_json(const FileModel& m);
// The multi-line debug form used in the repository's debug records.
std::string debug_text(const FileModel& m);

// The "request" argument of "add_file": an object, or an array of exactly two strings.
struct FileUploadRequest {
  std::string file_path;
  std::string original_name;
};

// Throws host::JsonError with the reader's description of the fault.
FileUploadRequest read_file_upload_request(const Json& v);

}  // namespace quillvane::contracts
