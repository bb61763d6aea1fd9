// What the library browser may narrow a listing by. Only the camelCase keys
// are recognised; anything else (snake_case forms too) is ignored.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "host/json.hpp"

namespace quillvane::contracts {

struct KnowledgeItemFilters {
  std::optional<std::string> knowledge_item_type;  // free text, compared verbatim
  std::optional<bool> is_favourite;
  std::optional<std::string> project_id;
  std::optional<std::string> sort_order;
  std::optional<std::string> filter_type;
  std::optional<std::vector<std::string>> tags;
};

// Throws host::JsonError naming the key at fault.
KnowledgeItemFilters read_knowledge_item_filters(const host::Json& v);

// "KnowledgeItemFilters { knowledge_item_type: Some("note"), is_favourite: None, … }"
std::string debug_text(const KnowledgeItemFilters& filters);

}  // namespace quillvane::contracts
