#include "src/contracts/file_model.hpp"

#include <fmt/format.h>

#include "src/contracts/knowledge_item_fields.hpp"

namespace quillvane::contracts {

namespace f = fields;

Json to_json(const FileModel& m) {
  Json j = Json::object();
  j["id"] = m.id;
  j["original_name"] = m.original_name;
  j["file_path"] = m.file_path;
  j["file_type"] = m.file_type;
  j["file_size"] = m.file_size;
  j["mime_type"] = f::nullable(m.mime_type);
  j["hash"] = m.hash;
  j["created_at"] = m.created_at;
  j["updated_at"] = m.updated_at;
  j["sync_status"] = m.sync_status;
  j["cloud_url"] = f::nullable(m.cloud_url);
  return j;
}

Json to_camel_json(const FileModel& m) {
  Json j = Json::object();
  j["id"] = m.id;
  j["originalName"] = m.original_name;
  j["filePath"] = m.file_path;
  j["fileType"] = m.file_type;
  j["fileSize"] = m.file_size;
  j["mimeType"] = f::nullable(m.mime_type);
  j["hash"] = m.hash;
  j["createdAt"] = m.created_at;
  j["updatedAt"] = m.updated_at;
  j["syncStatus"] = m.sync_status;
  j["cloudUrl"] = f::nullable(m.cloud_url);
  return j;
}

std::string debug_text(const FileModel& m) {
  auto opt = [](const std::optional<std::string>& v) {
    if (!v) return std::string("None");
    return "Some(\n        " + f::debug_quote(*v) + ",\n    )";
  };
  return fmt::format(
      "FileModel {{\n    id: {},\n    original_name: {},\n    file_path: {},\n    file_type: {},\n"
      "    file_size: {},\n    mime_type: {},\n    hash: {},\n    created_at: {},\n    updated_at: {},\n"
      "    sync_status: {},\n    cloud_url: {},\n}}",
      f::debug_quote(m.id), f::debug_quote(m.original_name), f::debug_quote(m.file_path),
      f::debug_quote(m.file_type), m.file_size, opt(m.mime_type), f::debug_quote(m.hash), m.created_at,
      m.updated_at, f::debug_quote(m.sync_status), opt(m.cloud_url));
}

FileUploadRequest read_file_upload_request(const Json& v) {
  if (v.is_array()) {
    // The sequence form: [filePath, originalName].
    auto element = [&](std::size_t i) {
      if (v.size() <= i)
        throw host::JsonError(fmt::format("invalid length {}, expected struct FileUploadRequest with 2 elements", i));
      if (!v[i].is_string()) throw host::JsonError(host::describe_invalid_type(v[i], "a string"));
      return v[i].get<std::string>();
    };
    FileUploadRequest r{element(0), element(1)};
    if (v.size() > 2) throw host::JsonError(fmt::format("invalid length {}, expected fewer elements in array", v.size()));
    return r;
  }
  const Json& o = f::expect_object(v, "FileUploadRequest");
  return FileUploadRequest{f::req_string(o, "filePath"), f::req_string(o, "originalName")};
}

}  // namespace quillvane::contracts
