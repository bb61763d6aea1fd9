/*
 * Reads the library browser's filter object from JSON and renders it as one-line debug text. Every
 * field is optional, so an empty object gives filters that are all none.
 */
#include "src/contracts/knowledge_item_filters.hpp"

#include <fmt/format.h>

#include "src/contracts/knowledge_item_fields.hpp"

namespace quillvane::contracts {

using namespace fields;

KnowledgeItemFilters read_knowledge_item_filters(const host::Json& v) {
  expect_object(v, "KnowledgeItemFilters");
  KnowledgeItemFilters f;
  f.knowledge_item_type = opt_string(v, "knowledgeItemType");
  f.is_favourite = opt_bool(v, "isFavourite");
  f.project_id = opt_string(v, "projectId");
  f.sort_order = opt_string(v, "sortOrder");
  f.filter_type = opt_string(v, "filterType");
  f.tags = opt_string_list(v, "tags");
  return f;
}

std::string debug_text(const KnowledgeItemFilters& f) {
  // tags needs its own Some(...) wrapper because debug_opt has no overload for a list; the list
  // inside comes out as ["a", "b"].
  return fmt::format(
      "KnowledgeItemFilters {{ knowledge_item_type: {}, is_favourite: {}, project_id: {}, sort_order: {}, "
      "filter_type: {}, tags: {} }}",
      debug_opt(f.knowledge_item_type), debug_opt(f.is_favourite), debug_opt(f.project_id),
      debug_opt(f.sort_order), debug_opt(f.filter_type),
      f.tags ? fmt::format("Some({})", debug_list(*f.tags)) : std::string("None"));
}

}  // namespace quillvane::contracts
