// The listing reads its pages in index order: each sort order has an index
// that serves it (no sorting of whole rows), and ties between items of the
// same second never make a page repeat or skip an item.
#include <gtest/gtest.h>

#include <set>

#include "support/commands/knowledge_env.hpp"
#include "src/db/repositories/knowledge_items_repository.hpp"
#include "src/db/utils.hpp"

using namespace kt;

namespace {

struct SortCase {
  const char* sort_order;
  const char* index;
};
const SortCase kSorts[] = {
    {"updated", "idx_knowledge_items_user_updated"}, {"recent", "idx_knowledge_items_user_created"},
    {"oldest", "idx_knowledge_items_user_created"},  {"alphabetical", "idx_knowledge_items_user_title"},
    {"alphabetical-desc", "idx_knowledge_items_user_title"},
};

// The plan's detail lines of the listing statement for these filters.
std::vector<std::string> plan(const quillvane::contracts::KnowledgeItemFilters& f, std::optional<std::int64_t> offset) {
  auto q = quillvane::db::build_find_many_query("auth0|plan", 20, offset, f, 1'800'000'000);
  Sql sql;
  sqlite3_stmt* st = nullptr;
  EXPECT_EQ(sqlite3_prepare_v2(sql.handle(), ("EXPLAIN QUERY PLAN " + q.sql).c_str(), -1, &st, nullptr), SQLITE_OK)
      << sqlite3_errmsg(sql.handle());
  std::vector<std::string> lines;
  while (sqlite3_step(st) == SQLITE_ROW) lines.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 3)));
  sqlite3_finalize(st);
  return lines;
}

TEST(ListingPlan, EverySortOrderReadsItsIndexInOrder) {
  for (const auto& sort : kSorts) {
    // The filters the library browser combines with a sort: none, a kind, a
    // project, favourites, and all three.
    struct FilterCase {
      const char* name;
      std::optional<std::string> kind, project;
      std::optional<bool> favourite;
    } filters[] = {
        {"none", std::nullopt, std::nullopt, std::nullopt},
        {"kind", "note", std::nullopt, std::nullopt},
        {"project", std::nullopt, "p1", std::nullopt},
        {"favourite", std::nullopt, std::nullopt, true},
        {"kind, project and favourite", "note", "p1", true},
    };
    for (const auto& fc : filters) {
      quillvane::contracts::KnowledgeItemFilters f;
      f.sort_order = sort.sort_order;
      f.knowledge_item_type = fc.kind;
      f.project_id = fc.project;
      f.is_favourite = fc.favourite;
      auto lines = plan(f, 5000);
      std::string where = std::string(sort.sort_order) + " / " + fc.name;
      ASSERT_EQ(lines.size(), 1u) << where << ": " << testing::PrintToString(lines);
      EXPECT_EQ(lines[0], std::string("SEARCH knowledge_items USING INDEX ") + sort.index + " (user_id=?)") << where;
    }
  }
}

// 45 items made in one second, all with the same title: every sort key ties.
TEST(ListingPaging, ItemsOfOneSecondPageWithoutRepeatOrGap) {
  const std::string user = "auth0|same-second";
  const std::int64_t second = quillvane::db::current_timestamp();
  std::set<std::string> all, notes;
  for (int i = 0; i < 45; ++i) {
    auto m = make_model(user, new_id(), i % 3 ? "note" : "link", "Same title");
    m.created_at = second;
    m.updated_at = second;
    insert_model(m);
    all.insert(m.id);
    if (i % 3) notes.insert(m.id);
  }
  struct FilterCase {
    const char* name;
    Json filters;
    const std::set<std::string>* want;
  } filter_cases[] = {
      {"as the browser sends them", {{"filterType", "all"}, {"projectId", ""}}, &all},
      {"kind", {{"knowledgeItemType", "note"}}, &notes},
      // This window is served by the created_at index and a sort.
      {"week", {{"filterType", "week"}}, &all},
  };
  for (const auto& sort : kSorts) {
    for (const auto& fc : filter_cases) {
      std::string where = std::string(sort.sort_order) + " / " + fc.name;
      Json filters = fc.filters;
      filters["sortOrder"] = sort.sort_order;
      std::set<std::string> seen;
      std::vector<std::size_t> sizes;
      for (int page = 0; page < 4; ++page) {
        auto answer = invoke("get_knowledge_items",
                             {{"userId", user}, {"limit", 20}, {"offset", page * 20}, {"filters", filters}});
        ASSERT_TRUE(answer.ok) << where << ": " << answer.error;
        sizes.push_back(answer.value.size());
        for (const auto& item : answer.value)
          EXPECT_TRUE(seen.insert(item["id"].get<std::string>()).second) << where << ": repeated on page " << page;
      }
      EXPECT_EQ(seen, *fc.want) << where;
      std::size_t n = fc.want->size();
      std::vector<std::size_t> want_sizes;
      for (int page = 0; page < 4; ++page)
        want_sizes.push_back(std::min<std::size_t>(20, n > page * 20u ? n - page * 20u : 0));
      EXPECT_EQ(sizes, want_sizes) << where;
    }
  }
}

}  // namespace
