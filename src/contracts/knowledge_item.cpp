#include "src/contracts/knowledge_item.hpp"

#include "src/contracts/content_data.hpp"
#include "src/contracts/document_metadata.hpp"
#include "src/contracts/knowledge_item_fields.hpp"

namespace quillvane::contracts {

using host::Json;

namespace {
Json nullable(std::optional<std::string>&& v) { return v ? Json(std::move(*v)) : Json(nullptr); }
}  // namespace

// The texts are moved into the answer: a content can be large.
Json to_json(KnowledgeItem&& k) {
  Json j = Json::object();
  j["id"] = std::move(k.id);
  j["userId"] = std::move(k.user_id);
  j["projectId"] = nullable(std::move(k.project_id));
  j["projectName"] = nullable(std::move(k.project_name));
  j["knowledgeItemType"] = std::string(to_text(k.knowledge_item_type));
  j["title"] = std::move(k.title);
  j["description"] = nullable(std::move(k.description));
  j["tags"] = std::move(k.tags);
  j["createdAt"] = k.created_at;
  j["updatedAt"] = k.updated_at;
  j["isFavourite"] = k.is_favourite;
  j["content"] = nullable(std::move(k.content));
  j["language"] = nullable(std::move(k.language));
  j["url"] = nullable(std::move(k.url));
  j["format"] = nullable(std::move(k.format));
  j["sourceUrl"] = nullable(std::move(k.source_url));
  j["version"] = nullable(std::move(k.version));
  j["specification"] = nullable(std::move(k.specification));
  return j;
}

Json to_json(const KnowledgeItem& k) { return to_json(KnowledgeItem(k)); }

Json to_json(std::vector<KnowledgeItem>&& items) {
  Json j = Json::array();
  for (auto& k : items) j.push_back(to_json(std::move(k)));
  return j;
}

Json to_json(const std::vector<KnowledgeItem>& items) { return to_json(std::vector<KnowledgeItem>(items)); }

KnowledgeItem to_knowledge_item(KnowledgeItemModel&& model) {
  ContentData content;
  try {
    content = parse_content_data(model.content);
  } catch (const host::JsonError& e) {
    throw ConversionError("Failed to deserialize content data", e.what());
  }
  DocumentMetadata metadata = DocumentMetadata::default_document();
  if (model.metadata) {
    try {
      metadata = parse_document_metadata(*model.metadata);
    } catch (const host::JsonError& e) {
      throw ConversionError("Failed to deserialize metadata", e.what());
    }
  }
  auto type = knowledge_item_type_from_text(model.knowledge_item_type);
  if (!type) throw ConversionError("Unknown knowledge item type: " + model.knowledge_item_type);

  KnowledgeItem k;
  k.id = std::move(model.id);
  k.user_id = std::move(model.user_id);
  k.project_id = std::move(model.project_id);
  k.project_name = std::move(metadata.project_name);
  k.knowledge_item_type = *type;
  k.title = std::move(model.title);
  k.description = std::move(metadata.description);
  k.tags = std::move(metadata.tags);
  k.created_at = model.created_at;
  k.updated_at = model.updated_at;
  k.is_favourite = model.is_favourite;
  k.content = std::move(content.content);
  k.language = std::move(content.language);
  k.url = std::move(content.url);
  k.format = std::move(content.format);
  k.source_url = std::move(content.source_url);
  k.version = std::move(content.version);
  k.specification = std::move(content.specification);
  return k;
}

std::vector<KnowledgeItem> to_knowledge_items(std::vector<KnowledgeItemModel>&& models) {
  std::vector<KnowledgeItem> items;
  items.reserve(models.size());
  for (auto& m : models) items.push_back(to_knowledge_item(std::move(m)));
  return items;
}

}  // namespace quillvane::contracts
