/*
 * Turns stored knowledge-item rows into the answer record and writes that record as JSON, either
 * through the JSON library (to_json) or directly as text (to_json_text). to_knowledge_item parses
 * the content column, the metadata column and the type text, then moves the parsed fields into a
 * KnowledgeItem, and to_knowledge_items does this row by row. The text writer emits the keys in
 * the same order as to_json and follows the library's escaping rules.
 */
#include "src/contracts/knowledge_item.hpp"

#include "host/utf8.hpp"
#include "src/contracts/content_data.hpp"
#include "src/contracts/document_metadata.hpp"
#include "src/contracts/knowledge_item_fields.hpp"

namespace quillvane::contracts {

using host::Json;

namespace {
// Moves the text into the Json instead of copying it; an empty optional becomes null.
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

// Copies the whole item, content included, and then uses the moving overload.
Json to_json(const KnowledgeItem& k) { return to_json(KnowledgeItem(k)); }

Json to_json(std::vector<KnowledgeItem>&& items) {
  Json j = Json::array();
  for (auto& k : items) j.push_back(to_json(std::move(k)));
  return j;
}

// Copies every item, so callers that can give up the vector should pass it as an rvalue.
Json to_json(const std::vector<KnowledgeItem>& items) { return to_json(std::vector<KnowledgeItem>(items)); }

namespace {

// A JSON string as the JSON library dumps it: quote, backslash and control
// characters escaped, everything else as is. A text that is not UTF-8 goes
// through the library itself, which replaces what it cannot read.
void append_string(std::string& out, std::string_view s) {
  // Text that is not valid UTF-8 is dumped by the library with the replace handler, so its bad
  // bytes become U+FFFD instead of throwing.
  if (!host::is_valid_utf8(s)) {
    out += Json(std::string(s)).dump(-1, ' ', false, Json::error_handler_t::replace);
    return;
  }
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  std::size_t run = 0;
  // Only quote, backslash and bytes below 0x20 break a run; every other byte, multi-byte UTF-8
  // included, is copied in one append per run.
  for (std::size_t i = 0; i < s.size(); ++i) {
    auto c = static_cast<unsigned char>(s[i]);
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    out.append(s.data() + run, i - run);
    run = i + 1;
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\f': out += "\\f"; break;
      case '\r': out += "\\r"; break;
      default:
        out += "\\u00";
        out += kHex[c >> 4];
        out += kHex[c & 0xF];
    }
  }
  out.append(s.data() + run, s.size() - run);
  out += '"';
}

// Keys are written without escaping; only the fixed key literals below are passed in.
void append_key(std::string& out, std::string_view key) {
  out += '"';
  out += key;
  out += "\":";
}

void append_optional(std::string& out, const std::optional<std::string>& v) {
  if (v) append_string(out, *v);
  else out += "null";
}

// Writes the fields without the surrounding braces, which to_json_text adds.
void append_item(std::string& out, const KnowledgeItem& k) {
  append_key(out, "id");
  append_string(out, k.id);
  out += ',';
  append_key(out, "userId");
  append_string(out, k.user_id);
  out += ',';
  append_key(out, "projectId");
  append_optional(out, k.project_id);
  out += ',';
  append_key(out, "projectName");
  append_optional(out, k.project_name);
  out += ',';
  append_key(out, "knowledgeItemType");
  append_string(out, to_text(k.knowledge_item_type));
  out += ',';
  append_key(out, "title");
  append_string(out, k.title);
  out += ',';
  append_key(out, "description");
  append_optional(out, k.description);
  out += ',';
  append_key(out, "tags");
  out += '[';
  for (std::size_t i = 0; i < k.tags.size(); ++i) {
    if (i) out += ',';
    append_string(out, k.tags[i]);
  }
  out += "],";
  append_key(out, "createdAt");
  // Timestamps are written as plain decimal integers.
  out += std::to_string(k.created_at);
  out += ',';
  append_key(out, "updatedAt");
  out += std::to_string(k.updated_at);
  out += ',';
  append_key(out, "isFavourite");
  // The boolean is written as the bare literal true or false.
  out += k.is_favourite ? "true" : "false";
  out += ',';
  append_key(out, "content");
  append_optional(out, k.content);
  out += ',';
  append_key(out, "language");
  append_optional(out, k.language);
  out += ',';
  append_key(out, "url");
  append_optional(out, k.url);
  out += ',';
  append_key(out, "format");
  append_optional(out, k.format);
  out += ',';
  append_key(out, "sourceUrl");
  append_optional(out, k.source_url);
  out += ',';
  append_key(out, "version");
  append_optional(out, k.version);
  out += ',';
  append_key(out, "specification");
  append_optional(out, k.specification);
}

}  // namespace

std::string to_json_text(const std::vector<KnowledgeItem>& items) {
  std::size_t size = 2;
  // The reserve is a hint: 400 bytes per item for keys and short fields, plus the title, plus the
  // content and an eighth more for escapes. For example, a 20-byte title with 8000 bytes of
  // content gives 400 + 20 + 8000 + 1000 = 9420; the string still grows if the output is longer.
  for (const auto& k : items) size += 400 + k.title.size() + (k.content ? k.content->size() + k.content->size() / 8 : 0);
  std::string out;
  out.reserve(size);
  out += '[';
  for (std::size_t i = 0; i < items.size(); ++i) {
    // The first object opens with "{" and each later one with ",{", so no trailing comma appears.
    out += i ? ",{" : "{";
    append_item(out, items[i]);
    out += '}';
  }
  out += ']';
  return out;
}

KnowledgeItem to_knowledge_item(KnowledgeItemModel&& model) {
  ContentData content;
  try {
    // The reader's message is kept as cause() under a fixed outer message.
    content = parse_content_data(model.content);
  } catch (const host::JsonError& e) {
    throw ConversionError("Failed to deserialize content data", e.what());
  }
  // A NULL metadata column stands for no description, no tags and no project name.
  DocumentMetadata metadata = DocumentMetadata::default_document();
  if (model.metadata) {
    try {
      metadata = parse_document_metadata(*model.metadata);
    } catch (const host::JsonError& e) {
      throw ConversionError("Failed to deserialize metadata", e.what());
    }
  }
  // The type text is checked only after both columns parsed, so a row that is also broken
  // elsewhere reports the column error first.
  auto type = knowledge_item_type_from_text(model.knowledge_item_type);
  if (!type) throw ConversionError("Unknown knowledge item type: " + model.knowledge_item_type);

  KnowledgeItem k;
  k.id = std::move(model.id);
  k.user_id = std::move(model.user_id);
  k.project_id = std::move(model.project_id);
  // project_name, description and tags come from the metadata column, not from row columns.
  k.project_name = std::move(metadata.project_name);
  k.knowledge_item_type = *type;
  k.title = std::move(model.title);
  k.description = std::move(metadata.description);
  k.tags = std::move(metadata.tags);
  k.created_at = model.created_at;
  k.updated_at = model.updated_at;
  k.is_favourite = model.is_favourite;
  // file_name, thumbnail and favicon from the content have no field in KnowledgeItem and are
  // dropped here.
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
  // The reserve matches the row count, so push_back never reallocates; the first failing row
  // throws out of the loop.
  for (auto& m : models) items.push_back(to_knowledge_item(std::move(m)));
  return items;
}

}  // namespace quillvane::contracts
