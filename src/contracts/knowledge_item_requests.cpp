/*
 * Reads the create and update requests for a knowledge item from the interface's JSON object, key
 * by key. The shared content fields are then filled from the same top-level object.
 */
#include "src/contracts/knowledge_item_requests.hpp"

#include "src/contracts/content_data.hpp"
#include "src/contracts/knowledge_item_fields.hpp"

namespace quillvane::contracts {

using namespace fields;
using host::Json;

CreateKnowledgeItemRequest read_create_knowledge_item_request(const Json& v) {
  expect_object(v, "CreateKnowledgeItemRequest");
  CreateKnowledgeItemRequest r;
  r.user_id = req_string(v, "userId");
  r.project_id = opt_string(v, "projectId");
  // knowledgeItemType is checked here first, so a missing key or a non-string reports the key
  // name, e.g. missing field `knowledgeItemType`. Only an unknown string value reaches that
  // reader's unknown-variant error.
  auto type = v.find("knowledgeItemType");
  if (type == v.end()) throw host::JsonError(missing_field("knowledgeItemType"));
  if (!type->is_string())
    throw host::JsonError(host::describe_invalid_type(*type, "a string") + " for key `knowledgeItemType`");
  r.knowledge_item_type = read_knowledge_item_type(*type);
  r.title = req_string(v, "title");
  r.description = opt_string(v, "description");
  r.tags = req_string_list(v, "tags");
  read_content_fields(v, r.content_data);
  r.file_id = opt_string(v, "fileId");
  return r;
}

UpdateKnowledgeItemRequest read_update_knowledge_item_request(const Json& v) {
  expect_object(v, "UpdateKnowledgeItemRequest");
  UpdateKnowledgeItemRequest r;
  r.user_id = req_string(v, "userId");
  r.id = req_string(v, "id");
  r.title = opt_string(v, "title");
  r.description = opt_string(v, "description");
  r.tags = opt_string_list(v, "tags");
  r.is_starred = opt_bool(v, "isStarred");
  read_content_fields(v, r.content_data);
  r.file_id = opt_string(v, "fileId");
  return r;
}

}  // namespace quillvane::contracts
