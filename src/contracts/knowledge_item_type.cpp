/*
 * Maps the eight kinds to their text values through one table, used three ways: to write a kind,
 * to look up a text, and to list the accepted values in an error.
 */
#include "src/contracts/knowledge_item_type.hpp"

#include <fmt/format.h>

#include <array>
#include <utility>

namespace quillvane::contracts {

namespace {
constexpr std::array<std::pair<KnowledgeItemType, std::string_view>, 8> kTypes{{
    {KnowledgeItemType::CodeSnippet, "codeSnippet"},
    {KnowledgeItemType::Documentation, "documentation"},
    {KnowledgeItemType::Link, "link"},
    {KnowledgeItemType::Design, "design"},
    {KnowledgeItemType::Openapi, "openapi"},
    {KnowledgeItemType::Note, "note"},
    {KnowledgeItemType::GithubRepo, "githubRepo"},
    {KnowledgeItemType::Runbook, "runbook"},
}};
}  // namespace

std::string_view to_text(KnowledgeItemType type) {
  for (const auto& [t, text] : kTypes)
    if (t == type) return text;
  return "note";  // unreachable: every enumerator is in the table
}

std::optional<KnowledgeItemType> knowledge_item_type_from_text(std::string_view text) {
  for (const auto& [t, value] : kTypes)
    if (value == text) return t;
  return std::nullopt;
}

// A non-string fails before the lookup, so get_ref is only reached for a string.
KnowledgeItemType read_knowledge_item_type(const host::Json& v) {
  if (!v.is_string()) throw host::JsonError(host::describe_invalid_type(v, "a knowledge item type"));
  const auto& text = v.get_ref<const std::string&>();
  if (auto t = knowledge_item_type_from_text(text)) return *t;
  // The error lists the table in its order, e.g. unknown variant `Note`, expected one of
  // `codeSnippet`, `documentation`, … `runbook`. The comparison is exact, so a difference in case
  // fails.
  std::string expected;
  for (const auto& [t, value] : kTypes) {
    if (!expected.empty()) expected += ", ";
    expected += fmt::format("`{}`", value);
  }
  throw host::JsonError(fmt::format("unknown variant `{}`, expected one of {}", text, expected));
}

}  // namespace quillvane::contracts
