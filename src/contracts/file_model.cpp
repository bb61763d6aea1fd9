/*
 * Writes a files row as JSON under snake_case or camelCase keys, or as a multi-line debug text,
 * and reads the upload request. Both JSON forms go through file_json, which takes the key names as
 * an array in column order, so the two differ only in their keys. read_file_upload_request accepts
 * either an array of two strings or an object with filePath and originalName.
 */
#include "src/contracts/file_model.hpp"

#include <fmt/format.h>

#include <array>

#include "src/contracts/knowledge_item_fields.hpp"

namespace quillvane::contracts {

namespace f = fields;

namespace {

// The row's fields in column order, under the key names of one wire form.
Json file_json(const FileModel& m, const std::array<const char*, 11>& keys) {
  Json j = Json::object();
  j[keys[0]] = m.id;
  j[keys[1]] = m.original_name;
  j[keys[2]] = m.file_path;
  j[keys[3]] = m.file_type;
  j[keys[4]] = m.file_size;
  // An absent mime_type or cloud_url is written as null rather than being left out, so both forms
  // always carry all eleven keys.
  j[keys[5]] = f::nullable(m.mime_type);
  j[keys[6]] = m.hash;
  j[keys[7]] = m.created_at;
  j[keys[8]] = m.updated_at;
  j[keys[9]] = m.sync_status;
  j[keys[10]] = f::nullable(m.cloud_url);
  return j;
}

}  // namespace

Json to_json(const FileModel& m) {
  return file_json(m, {"id", "original_name", "file_path", "file_type", "file_size", "mime_type", "hash", "created_at",
                       "updated_at", "sync_status", "cloud_url"});
}

Json to_camel_json(const FileModel& m) {
  return file_json(m, {"id", "originalName", "filePath", "fileType", "fileSize", "mimeType", "hash", "createdAt",
                       "updatedAt", "syncStatus", "cloudUrl"});
}

std::string debug_text(const FileModel& m) {
  // Optional fields use the multi-line debug form, and text fields are quoted.
  const auto opt = f::debug_opt_multi_line;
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
      // Length is checked before type, so [] reports length 0 and ["a"] reports length 1 when
      // element 1 is read.
      if (v.size() <= i)
        throw host::JsonError(fmt::format("invalid length {}, expected struct FileUploadRequest with 2 elements", i));
      if (!v[i].is_string()) throw host::JsonError(host::describe_invalid_type(v[i], "a string"));
      return v[i].get<std::string>();
    };
    // Both elements are read left to right before the excess check, so ["a", 1, 2] reports element
    // 1's bad type rather than the length 3.
    FileUploadRequest r{element(0), element(1)};
    if (v.size() > 2) throw host::JsonError(fmt::format("invalid length {}, expected fewer elements in array", v.size()));
    return r;
  }
  // Any shape other than an array must be an object, and both keys are required strings.
  const Json& o = f::expect_object(v, "FileUploadRequest");
  return FileUploadRequest{f::req_string(o, "filePath"), f::req_string(o, "originalName")};
}

}  // namespace quillvane::contracts
