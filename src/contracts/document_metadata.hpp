// The JSON document kept in an item's metadata column.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/json.hpp"

namespace quillvane::contracts {

struct DocumentMetadata {
  std::optional<std::string> description;
  std::vector<std::string> tags;
  std::optional<std::string> project_name;
  std::optional<bool> is_starred;

  // What a NULL metadata column stands for.
  static DocumentMetadata default_document() { return DocumentMetadata{std::nullopt, {}, std::nullopt, false}; }
};

host::Json to_json(const DocumentMetadata& metadata);
// Compact JSON text; throws host::JsonError when a value cannot be written.
std::string to_json_text(const DocumentMetadata& metadata);

// `tags` is required; JSON null and non-objects are refused.
DocumentMetadata document_metadata_from_json(const host::Json& v);
DocumentMetadata parse_document_metadata(std::string_view text);

}  // namespace quillvane::contracts
