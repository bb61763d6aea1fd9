/*
 * Converts DocumentMetadata to and from its JSON form. to_json_text rethrows the library's write
 * failure as host::JsonError. parse_document_metadata runs the strict reader first and then checks
 * the fields through document_metadata_from_json.
 */
#include "src/contracts/document_metadata.hpp"

#include "src/contracts/knowledge_item_fields.hpp"

namespace quillvane::contracts {

using host::Json;

Json to_json(const DocumentMetadata& m) {
  Json j = Json::object();
  j["description"] = fields::nullable(m.description);
  j["tags"] = m.tags;
  j["projectName"] = fields::nullable(m.project_name);
  // An unset is_starred is written as null; default_document sets it to false, so a NULL column
  // reads as not starred.
  j["isStarred"] = m.is_starred ? Json(*m.is_starred) : Json(nullptr);
  return j;
}

std::string to_json_text(const DocumentMetadata& m) {
  try {
    return to_json(m).dump();
  } catch (const Json::exception& e) {
    throw host::JsonError(e.what());
  }
}

DocumentMetadata document_metadata_from_json(const Json& v) {
  fields::expect_object(v, "DocumentMetadata");
  DocumentMetadata m;
  m.description = fields::opt_string(v, "description");
  // tags is the only required key; a document without it throws.
  m.tags = fields::req_string_list(v, "tags");
  m.project_name = fields::opt_string(v, "projectName");
  m.is_starred = fields::opt_bool(v, "isStarred");
  return m;
}

DocumentMetadata parse_document_metadata(std::string_view text) {
  return document_metadata_from_json(host::parse_strict(text));
}

}  // namespace quillvane::contracts
