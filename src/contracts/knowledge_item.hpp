// The record every command that reads knowledge items answers with, and the
// conversion from a stored row.
#pragma once
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/json.hpp"
#include "src/contracts/knowledge_item_model.hpp"
#include "src/contracts/knowledge_item_type.hpp"

namespace quillvane::contracts {

struct KnowledgeItem {
  std::string id;
  std::string user_id;
  std::optional<std::string> project_id;
  std::optional<std::string> project_name;
  KnowledgeItemType knowledge_item_type = KnowledgeItemType::Note;
  std::string title;
  std::optional<std::string> description;
  std::vector<std::string> tags;
  std::int64_t created_at = 0;
  std::int64_t updated_at = 0;
  bool is_favourite = false;
  std::optional<std::string> content;
  std::optional<std::string> language;
  std::optional<std::string> url;
  std::optional<std::string> format;
  std::optional<std::string> source_url;
  std::optional<std::string> version;
  std::optional<std::string> specification;
};

// A failed conversion: what() is the outermost message, cause() the reader's.
class ConversionError : public std::runtime_error {
 public:
  ConversionError(std::string message, std::string cause = {})
      : std::runtime_error(std::move(message)), cause_(std::move(cause)) {}
  const std::string& cause() const { return cause_; }

 private:
  std::string cause_;
};

// The eighteen keys in their fixed order, absent values as null.
host::Json to_json(KnowledgeItem&& item);
host::Json to_json(const KnowledgeItem& item);
host::Json to_json(std::vector<KnowledgeItem>&& items);
host::Json to_json(const std::vector<KnowledgeItem>& items);
// The same answer written straight as its JSON text, byte for byte what
// to_json(items) gives when dumped for the page (compact, UTF-8 kept, bytes
// that are not UTF-8 replaced by U+FFFD); no JSON tree is built.
std::string to_json_text(const std::vector<KnowledgeItem>& items);

// Content first, then metadata, then the kind, so a row broken in several
// ways reports the first of these. Throws ConversionError.
KnowledgeItem to_knowledge_item(KnowledgeItemModel&& model);
// Stops at the first row that fails and throws its error.
std::vector<KnowledgeItem> to_knowledge_items(std::vector<KnowledgeItemModel>&& models);

}  // namespace quillvane::contracts
