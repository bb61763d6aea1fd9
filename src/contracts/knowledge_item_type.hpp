// The eight kinds of knowledge item and the one text value per kind that the
// database, the commands and the interface share (case-sensitive).
#pragma once
#include <optional>
#include <string_view>

#include "host/json.hpp"

namespace quillvane::contracts {

enum class KnowledgeItemType { CodeSnippet, Documentation, Link, Design, Openapi, Note, GithubRepo, Runbook };

std::string_view to_text(KnowledgeItemType type);
// Exact comparison with the eight values; anything else is none.
std::optional<KnowledgeItemType> knowledge_item_type_from_text(std::string_view text);
// Reader for request records: a string holding one of the eight values, or
// host::JsonError naming the value and the accepted ones.
KnowledgeItemType read_knowledge_item_type(const host::Json& v);

}  // namespace quillvane::contracts
