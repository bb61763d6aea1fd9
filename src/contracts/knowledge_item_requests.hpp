// The records the interface sends to create and to update a knowledge item.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "host/json.hpp"
#include "src/contracts/content_data.hpp"
#include "src/contracts/knowledge_item_type.hpp"

namespace quillvane::contracts {

struct CreateKnowledgeItemRequest {
  std::string user_id;
  std::optional<std::string> project_id;
  KnowledgeItemType knowledge_item_type = KnowledgeItemType::Note;
  std::string title;
  std::optional<std::string> description;
  std::vector<std::string> tags;
  ContentData content_data;  // the ten content keys, at the request's top level
  std::optional<std::string> file_id;
};

// Absent or null keys leave the stored value as it is.
struct UpdateKnowledgeItemRequest {
  std::string user_id;
  std::string id;
  std::optional<std::string> title;
  std::optional<std::string> description;
  std::optional<std::vector<std::string>> tags;
  std::optional<bool> is_starred;
  ContentData content_data;  // the ten content keys, at the request's top level
  // The stored file the item is linked to from now on (a design whose file
  // was replaced on its edit page).
  std::optional<std::string> file_id;
};

// Readers for the argument "request"; unknown keys are ignored. They throw
// host::JsonError naming the key or value at fault.
CreateKnowledgeItemRequest read_create_knowledge_item_request(const host::Json& v);
UpdateKnowledgeItemRequest read_update_knowledge_item_request(const host::Json& v);

}  // namespace quillvane::contracts
