// One row of the table knowledge_items, fields in column order (the order of
// every SELECT list and of the insert's parameters).
#pragma once
#include <cstdint>
#include <optional>
#include <string>

namespace quillvane::contracts {

struct KnowledgeItemModel {
  std::string id;
  std::string user_id;
  std::string title;
  std::string content;       // ContentData as JSON text
  std::string content_hash;  // see content_hash()
  std::string knowledge_item_type;
  std::optional<std::string> content_format;
  std::optional<std::string> source;
  std::optional<std::string> source_type;
  std::optional<std::string> metadata;  // DocumentMetadata as JSON text
  bool is_favourite = false;
  std::int64_t created_at = 0;
  std::int64_t updated_at = 0;
  std::string embedding_status;
  std::optional<std::string> file_id;
  std::optional<std::string> project_id;
};

// "KnowledgeItemModel { id: "…", …, file_id: None, project_id: Some("…") }";
// the multi-line form puts one field per line, indented by four blanks.
std::string debug_text(const KnowledgeItemModel& model, bool multi_line = false);

}  // namespace quillvane::contracts
