/*
 * Builds the debug text of a knowledge_items row, either on one line or with one field per line.
 * Both layouts come from a single ordered list of name and value pairs, so both keep the column
 * order.
 */
#include "src/contracts/knowledge_item_model.hpp"

#include <fmt/format.h>

#include <utility>
#include <vector>

#include "src/contracts/knowledge_item_fields.hpp"

namespace quillvane::contracts {

using fields::debug_opt;
using fields::debug_quote;

std::string debug_text(const KnowledgeItemModel& m, bool multi_line) {
  // The multi-line form spreads Some(...) over lines too, like the files
  // repository's records, so both tables' traces read alike.
  auto opt = [&](const std::optional<std::string>& v) {
    // Indent 4 matches a field one level inside the record: Some( ends the line, the value sits at
    // eight blanks and ) at four.
    return multi_line ? fields::debug_optional(v, 4) : debug_opt(v);
  };
  const std::vector<std::pair<const char*, std::string>> parts{
      {"id", debug_quote(m.id)},
      {"user_id", debug_quote(m.user_id)},
      {"title", debug_quote(m.title)},
      {"content", debug_quote(m.content)},
      {"content_hash", debug_quote(m.content_hash)},
      {"knowledge_item_type", debug_quote(m.knowledge_item_type)},
      {"content_format", opt(m.content_format)},
      {"source", opt(m.source)},
      {"source_type", opt(m.source_type)},
      {"metadata", opt(m.metadata)},
      {"is_favourite", m.is_favourite ? "true" : "false"},
      {"created_at", std::to_string(m.created_at)},
      {"updated_at", std::to_string(m.updated_at)},
      {"embedding_status", debug_quote(m.embedding_status)},
      {"file_id", opt(m.file_id)},
      {"project_id", opt(m.project_id)},
  };
  std::string out = "KnowledgeItemModel {";
  for (std::size_t i = 0; i < parts.size(); ++i) {
    // The multi-line form puts every field, the last one too, after a newline and four blanks,
    // with a trailing comma. The one-line form puts a comma before every field but the first, e.g.
    // KnowledgeItemModel { id: "a", user_id: "b" }.
    if (multi_line) out += fmt::format("\n    {}: {},", parts[i].first, parts[i].second);
    else out += fmt::format("{} {}: {}", i ? "," : "", parts[i].first, parts[i].second);
  }
  out += multi_line ? "\n}" : " }";
  return out;
}

}  // namespace quillvane::contracts
