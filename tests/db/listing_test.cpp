// Listing: the statement each filter builds (as logged), the ids it answers,
// paging and isolation between users — against a real database file.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "support/commands/knowledge_env.hpp"
#include "src/db/repositories/knowledge_items_repository.hpp"
#include "src/db/utils.hpp"

using namespace kt;

namespace {

// The column list every listing statement begins with. The logged statement is compared against it
// character for character, so changing the repository's column order changes every expected
// statement below.
const std::string kSelect =
    "SELECT id, user_id, title, content, content_hash, knowledge_item_type, content_format, source, source_type, "
    "metadata, is_favourite, created_at, updated_at, embedding_status, file_id, project_id FROM knowledge_items";
// One of these conditions is added per requested tag, joined with OR inside one pair of
// parentheses. The CASE yields NULL for metadata that is not valid JSON, and the test expects such
// rows to match no tag. Only string entries of $.tags are compared. The comparison uses = with
// NOCASE rather than LIKE, so "_" and "%" match only themselves and a tag must match whole.
const std::string kTag =
    "EXISTS (SELECT 1 FROM json_each(CASE WHEN json_valid(metadata) THEN metadata END, '$.tags') "
    "WHERE type = 'text' AND value = ? COLLATE NOCASE)";
// The ages below are multiples of this. B (3 days) falls in the week window, C (8 days) in the
// month window, D (40 days) in the quarter window, and E (100 days) in none. That gives the
// expected "AB", "ABC" and "ABCD".
constexpr std::int64_t kDay = 86400;

// The tags argument is spliced in raw as a JSON array literal. The description defaults to JSON
// null, and a quoted string such as "\"rust\"" sets one.
std::string metadata(const std::string& tags, const std::string& description = "null") {
  return R"({"description":)" + description + R"(,"tags":)" + tags + R"(,"projectName":null,"isStarred":false})";
}

// Five items of one user, with a twin of each under another user.
class Listing : public ::testing::Test {
 protected:
  // These are static inline so SetUpTestSuite fills them once and every test in the suite shares
  // the same rows.
  static inline std::string user = "auth0|listing";
  static inline std::string other = "auth0|listing-other";
  // Holds only the main user's copies, so a twin leaking into an answer cannot be mapped to a
  // letter.
  static inline std::map<std::string, std::string> ids;  // letter -> id

  static void SetUpTestSuite() {
    env();
    Sql sql;
    // Both projects belong to the main user only, which is why the twins are given no project.
    sql.exec("INSERT INTO projects (id, user_id, name, created_at, updated_at) VALUES "
             "('p1-listing', 'auth0|listing', 'P1', 0, 0), ('p2-listing', 'auth0|listing', 'P2', 0, 0)");
    // Read once, so every age below is measured from the same instant. The updated ages are 5, 10,
    // 20, 30 and 40 seconds for E, A, B, C and D, which gives the default order "EABCD". The
    // created ages give "ABCDE" for the recent sort.
    auto now = quillvane::db::current_timestamp();
    struct Item {
      std::string letter, kind, title;
      std::int64_t created_ago, updated_ago;
      bool favourite;
      std::optional<std::string> project, meta;
    } items[] = {
        {"A", "codeSnippet", "Alpha", 100, 10, true, "p1-listing", metadata(R"(["rust","Async"])")},
        {"B", "note", "bravo", 3 * kDay, 20, false, std::nullopt, metadata(R"(["a_b"])")},
        {"C", "link", "Charlie", 8 * kDay, 30, false, "p1-listing", metadata(R"(["web"])", R"("rust")")},
        {"D", "githubRepo", "delta", 40 * kDay, 40, true, "p2-listing", metadata(R"(["A","aXb"])")},
        {"E", "documentation", "Echo", 100 * kDay, 5, false, std::nullopt, std::nullopt},
    };
    for (const auto& it : items) {
      for (const auto& owner : {user, other}) {
        auto m = make_model(owner, new_id(), it.kind, it.title);
        m.created_at = now - it.created_ago;
        m.updated_at = now - it.updated_ago;
        m.is_favourite = it.favourite;
        // The twin carries no project. A project filter therefore cannot pick it up through the
        // project column alone; only the user_id condition keeps it out of the other checks.
        m.project_id = owner == user ? it.project : std::nullopt;
        m.metadata = it.meta;
        insert_model(m);
        // A twin's id is never recorded, so if one appears in an answer it shows up as "?" in
        // letters().
        if (owner == user) ids[it.letter] = m.id;
      }
    }
  }

  // Turns an answer into letters in answer order. An id that is not one of the main user's five
  // becomes "?", so a leak or an extra row changes the string instead of going unnoticed.
  static std::string letters(const Json& answer) {
    std::map<std::string, std::string> by_id;
    for (const auto& [letter, id] : ids) by_id[id] = letter;
    std::string out;
    for (const auto& item : answer) {
      auto it = by_id.find(item["id"].get<std::string>());
      out += it == by_id.end() ? "?" : it->second;
    }
    return out;
  }
};

TEST_F(Listing, FiltersToStatementAndItems) {
  // Every expected statement starts with this prefix. The cases show that conditions always come
  // in the order kind, favourite, project, created_at, tags, whatever order the keys are sent in.
  // They also show that LIMIT and OFFSET are added only when a limit is given.
  const std::string w = kSelect + " WHERE user_id = ?";
  struct Case {
    const char* name;
    Json args;  // besides userId
    std::string sql;
    std::string items;  // letters in answer order
  } cases[] = {
      {"no filters", Json::object(), w + " ORDER BY updated_at DESC", "EABCD"},
      {"empty filters", {{"filters", Json::object()}}, w + " ORDER BY updated_at DESC", "EABCD"},
      {"empty project id adds nothing", {{"filters", {{"projectId", ""}}}}, w + " ORDER BY updated_at DESC", "EABCD"},
      {"project", {{"filters", {{"projectId", "p1-listing"}}}},
       w + " AND project_id = ? ORDER BY updated_at DESC", "AC"},
      {"kind", {{"filters", {{"knowledgeItemType", "githubRepo"}}}},
       w + " AND knowledge_item_type = ? ORDER BY updated_at DESC", "D"},
      {"not a kind", {{"filters", {{"knowledgeItemType", "file"}}}},
       w + " AND knowledge_item_type = ? ORDER BY updated_at DESC", ""},
      {"favourites", {{"filters", {{"isFavourite", true}}}}, w + " AND is_favourite = ? ORDER BY updated_at DESC",
       "AD"},
      {"not favourites", {{"filters", {{"isFavourite", false}}}},
       w + " AND is_favourite = ? ORDER BY updated_at DESC", "EBC"},
      {"week", {{"filters", {{"filterType", "week"}}}}, w + " AND created_at >= ? ORDER BY updated_at DESC", "AB"},
      {"month", {{"filters", {{"filterType", "month"}}}}, w + " AND created_at >= ? ORDER BY updated_at DESC",
       "ABC"},
      {"quarter", {{"filters", {{"filterType", "quarter"}}}}, w + " AND created_at >= ? ORDER BY updated_at DESC",
       "ABCD"},
      {"starred", {{"filters", {{"filterType", "starred"}}}}, w + " AND is_favourite = 1 ORDER BY updated_at DESC",
       "AD"},
      {"starred and favourite", {{"filters", {{"filterType", "starred"}, {"isFavourite", true}}}},
       w + " AND is_favourite = ? AND is_favourite = 1 ORDER BY updated_at DESC", "AD"},
      {"all adds nothing", {{"filters", {{"filterType", "all"}}}}, w + " ORDER BY updated_at DESC", "EABCD"},
      {"every condition in order",
       {{"filters",
         {{"tags", {"rust"}}, {"filterType", "week"}, {"projectId", "p1-listing"}, {"isFavourite", true},
          {"knowledgeItemType", "codeSnippet"}}}},
       w + " AND knowledge_item_type = ? AND is_favourite = ? AND project_id = ? AND created_at >= ? AND (" + kTag +
           ") ORDER BY updated_at DESC",
       "A"},
      // Tags match whole tags only: C's description "rust" is not a tag.
      {"tag", {{"filters", {{"tags", {"rust"}}}}}, w + " AND (" + kTag + ") ORDER BY updated_at DESC", "A"},
      {"tag in other case", {{"filters", {{"tags", {"a"}}}}}, w + " AND (" + kTag + ") ORDER BY updated_at DESC",
       "D"},
      {"underscore is literal", {{"filters", {{"tags", {"a_b"}}}}},
       w + " AND (" + kTag + ") ORDER BY updated_at DESC", "B"},
      {"percent is literal", {{"filters", {{"tags", {"%"}}}}}, w + " AND (" + kTag + ") ORDER BY updated_at DESC",
       ""},
      {"any of two tags", {{"filters", {{"tags", {"ASYNC", "web"}}}}},
       w + " AND (" + kTag + " OR " + kTag + ") ORDER BY updated_at DESC", "AC"},
      {"empty tag list adds nothing", {{"filters", {{"tags", Json::array()}}}}, w + " ORDER BY updated_at DESC",
       "EABCD"},
      {"recent", {{"filters", {{"sortOrder", "recent"}}}}, w + " ORDER BY created_at DESC", "ABCDE"},
      {"oldest", {{"filters", {{"sortOrder", "oldest"}}}}, w + " ORDER BY created_at ASC", "EDCBA"},
      {"alphabetical (bytewise)", {{"filters", {{"sortOrder", "alphabetical"}}}}, w + " ORDER BY title ASC",
       "ACEBD"},
      {"alphabetical-desc", {{"filters", {{"sortOrder", "alphabetical-desc"}}}}, w + " ORDER BY title DESC",
       "DBECA"},
      {"updated", {{"filters", {{"sortOrder", "updated"}}}}, w + " ORDER BY updated_at DESC", "EABCD"},
      {"unknown sort", {{"filters", {{"sortOrder", "Recent"}}}}, w + " ORDER BY updated_at DESC", "EABCD"},
      {"snake_case keys ignored", {{"filters", {{"sort_order", "oldest"}, {"is_favourite", true}}}},
       w + " ORDER BY updated_at DESC", "EABCD"},
      {"limit", {{"limit", 2}}, w + " ORDER BY updated_at DESC LIMIT ?", "EA"},
      {"limit and offset", {{"limit", 2}, {"offset", 2}}, w + " ORDER BY updated_at DESC LIMIT ? OFFSET ?", "BC"},
      {"offset without limit is dropped", {{"offset", 2}}, w + " ORDER BY updated_at DESC", "EABCD"},
      {"limit zero", {{"limit", 0}}, w + " ORDER BY updated_at DESC LIMIT ?", ""},
      {"offset past the end", {{"limit", 20}, {"offset", 5}}, w + " ORDER BY updated_at DESC LIMIT ? OFFSET ?", ""},
      {"null limit and filters", {{"limit", nullptr}, {"filters", nullptr}}, w + " ORDER BY updated_at DESC",
       "EABCD"},
  };
  // Each case checks three things: the letters answered, the single logged statement, and the
  // count in the success record.
  for (auto& c : cases) {
    Json args = c.args;
    args["userId"] = user;
    // A new LogTail is made for each case just before the call, and the assertions expect exactly
    // one "Executing query" record from that call.
    LogTail log;
    auto answer = invoke("get_knowledge_items", args);
    ASSERT_TRUE(answer.ok) << c.name << ": " << answer.error;
    EXPECT_EQ(letters(answer.value), c.items) << c.name;
    auto queries = log.messages("[app_lib::db::repositories::knowledge_items_repository][DEBUG] Executing query: ");
    ASSERT_EQ(queries.size(), 1u) << c.name;
    EXPECT_EQ(queries[0], "Executing query: " + c.sql) << c.name;
    // The count in the success record must equal the number of items answered. For example, "AC"
    // must be reported as 2.
    EXPECT_EQ(log.messages("Successfully retrieved ").at(0),
              "Successfully retrieved " + std::to_string(c.items.size()) + " knowledge_items")
        << c.name;
  }
}

// Checks the debug form of the arguments. A given limit shows as Some(20) and a missing offset as
// None. The empty project id shows as Some("") even though it adds no condition to the statement.
// The fields appear in a fixed order, and absent ones show as None.
TEST_F(Listing, AttemptRecordShowsArgumentsInDebugForm) {
  LogTail log;
  auto answer = invoke("get_knowledge_items",
                       {{"userId", user}, {"limit", 20}, {"filters", {{"projectId", ""}, {"tags", {"x"}}}}});
  ASSERT_TRUE(answer.ok);
  EXPECT_EQ(log.messages("Attempting to find many").at(0),
            "Attempting to find many knowledge_items for user: auth0|listing with limit: Some(20), offset: None and "
            "filters: Some(KnowledgeItemFilters { knowledge_item_type: None, is_favourite: None, project_id: "
            "Some(\"\"), sort_order: None, filter_type: None, tags: Some([\"x\"]) })");
}

// The other user's five twins must not be counted. Status is matched exactly, so "Pending" finds
// nothing. All five of the user's items are expected to be pending as inserted.
TEST_F(Listing, CountAndEmbeddingStatusKeepToTheUser) {
  EXPECT_EQ(invoke("get_knowledge_items_count", {{"userId", user}}).value, Json(5));
  EXPECT_EQ(invoke("get_knowledge_items_count", {{"userId", "auth0|nobody"}}).value, Json(0));
  EXPECT_EQ(invoke("get_knowledge_items", {{"userId", "auth0|nobody"}}).value, Json::array());

  auto pending = invoke("get_knowledge_items_by_embedding_status", {{"userId", user}, {"status", "pending"}});
  ASSERT_TRUE(pending.ok) << pending.error;
  std::set<std::string> got;
  for (const auto& item : pending.value) got.insert(item["id"].get<std::string>());
  std::set<std::string> want;
  for (const auto& [letter, id] : ids) want.insert(id);
  EXPECT_EQ(got, want);
  EXPECT_EQ(invoke("get_knowledge_items_by_embedding_status", {{"userId", user}, {"status", "done"}}).value,
            Json::array());
  EXPECT_EQ(invoke("get_knowledge_items_by_embedding_status", {{"userId", user}, {"status", "Pending"}}).value,
            Json::array());
}

// The updated_at values fall by one second per item, so the order is strict and any repeat or gap
// across pages is visible. The expected page sizes are 45 = 20 + 20 + 5, and the fourth page, at
// offset 60, is empty.
TEST(ListingPaging, FortyFiveItemsByTwenty) {
  const std::string user = "auth0|paging";
  auto now = quillvane::db::current_timestamp();
  std::set<std::string> all;
  for (int i = 0; i < 45; ++i) {
    auto m = make_model(user, new_id(), "note", "n" + std::to_string(i));
    m.updated_at = now - i;
    insert_model(m);
    all.insert(m.id);
  }
  // Another user's items never show up between the pages.
  for (int i = 0; i < 7; ++i) insert_model(make_model("auth0|paging-other", new_id(), "note", "x"));

  std::vector<std::size_t> sizes;
  std::set<std::string> seen;
  // Starts one second above the newest item so that the first item passes the strict less-than
  // check. Each later item, including the first one on a new page, must then be strictly older
  // than the one before.
  std::int64_t last_updated = now + 1;
  for (int page = 0; page < 4; ++page) {
    auto answer = invoke("get_knowledge_items", {{"userId", user}, {"limit", 20}, {"offset", page * 20},
                                                 {"filters", {{"filterType", "all"}, {"projectId", ""}}}});
    ASSERT_TRUE(answer.ok) << answer.error;
    sizes.push_back(answer.value.size());
    for (const auto& item : answer.value) {
      EXPECT_TRUE(seen.insert(item["id"].get<std::string>()).second) << "repeated";
      EXPECT_LT(item["updatedAt"].get<std::int64_t>(), last_updated);
      last_updated = item["updatedAt"].get<std::int64_t>();
    }
  }
  EXPECT_EQ(sizes, (std::vector<std::size_t>{20, 20, 5, 0}));
  EXPECT_EQ(seen, all);
}

// The time windows are measured from the moment of the query; the statement
// is run here with a fixed "now" so that the boundary second is exact.
TEST(ListingWindow, WeekStartsExactlySevenDaysBeforeNow) {
  const std::string user = "auth0|window";
  const std::int64_t now = 1'800'000'000;
  std::map<std::int64_t, std::string> by_age;
  // With 86400 seconds a day, 604800 is 7 days, 2592000 is 30 days and 7776000 is 90 days. Each
  // boundary is tested one second on either side. The expected sets show the window is inclusive:
  // an item exactly 604800 seconds old is in the week.
  for (std::int64_t age : {604799, 604800, 604801, 2592000, 2592001, 7776000, 7776001}) {
    auto m = make_model(user, new_id(), "note", std::to_string(age));
    m.created_at = now - age;
    insert_model(m);
    by_age[age] = m.id;
  }
  struct Case {
    const char* filter_type;
    std::set<std::int64_t> ages;
  } cases[] = {
      {"week", {604799, 604800}},
      {"month", {604799, 604800, 604801, 2592000}},
      {"quarter", {604799, 604800, 604801, 2592000, 2592001, 7776000}},
  };
  Sql sql;
  for (const auto& c : cases) {
    quillvane::contracts::KnowledgeItemFilters f;
    f.filter_type = c.filter_type;
    // The query is built directly with a fixed now of 1'800'000'000 and with no limit or offset.
    // This lets the boundary items be tested to the exact second.
    auto q = quillvane::db::build_find_many_query(user, std::nullopt, std::nullopt, f, now);
    sqlite3_stmt* st = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(sql.handle(), q.sql.c_str(), -1, &st, nullptr), SQLITE_OK);
    // Values are bound in the order the builder returned them, at 1-based positions.
    // SQLITE_TRANSIENT makes SQLite copy the text, since v.text belongs to q.
    for (std::size_t i = 0; i < q.values.size(); ++i) {
      const auto& v = q.values[i];
      if (v.kind == quillvane::db::FindManyQuery::Value::Kind::Text)
        sqlite3_bind_text(st, static_cast<int>(i + 1), v.text.c_str(), -1, SQLITE_TRANSIENT);
      else
        sqlite3_bind_int64(st, static_cast<int>(i + 1), v.integer);
    }
    std::set<std::string> got;
    while (sqlite3_step(st) == SQLITE_ROW) got.insert(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
    sqlite3_finalize(st);
    std::set<std::string> want;
    for (auto age : c.ages) want.insert(by_age[age]);
    EXPECT_EQ(got, want) << c.filter_type;
  }
}

// A negative limit and a string limit fail as a u64 type error. Values that fit u64 but exceed
// INT64_MAX fail with their own message naming the bound. A missing userId and a tags string that
// should be a sequence are rejected too. Each error names the argument and the command.
TEST(ListingArguments, PagingValuesMustFitASigned64BitInteger) {
  struct Case {
    Json args;
    std::string error;
  } cases[] = {
      {{{"userId", "u"}, {"limit", -1}},
       "invalid args `limit` for command `get_knowledge_items`: invalid value: integer `-1`, expected u64"},
      {{{"userId", "u"}, {"limit", 9223372036854775808ull}},
       "invalid args `limit` for command `get_knowledge_items`: invalid value: integer `9223372036854775808`, "
       "expected a non-negative integer not above 9223372036854775807"},
      {{{"userId", "u"}, {"limit", 20}, {"offset", 18446744073709551615ull}},
       "invalid args `offset` for command `get_knowledge_items`: invalid value: integer `18446744073709551615`, "
       "expected a non-negative integer not above 9223372036854775807"},
      {{{"userId", "u"}, {"limit", "20"}},
       "invalid args `limit` for command `get_knowledge_items`: invalid type: string, expected u64"},
      {{{"limit", 20}},
       "invalid args `userId` for command `get_knowledge_items`: command get_knowledge_items missing required key "
       "userId"},
      {{{"userId", "u"}, {"filters", {{"tags", "a"}}}},
       "invalid args `filters` for command `get_knowledge_items`: invalid type: string, expected a sequence for key "
       "`tags`"},
  };
  for (const auto& c : cases) {
    auto answer = invoke("get_knowledge_items", c.args);
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.error, c.error);
  }
  // The largest value that fits is taken as is.
  auto answer = invoke("get_knowledge_items", {{"userId", "u"}, {"limit", 9223372036854775807ll}, {"offset", 0}});
  EXPECT_TRUE(answer.ok) << answer.error;
}

// A row written by something other than this program that cannot be read
// (a kind outside the table, a content that is not text, a time stored as
// text, a NULL favourite flag) is left out of every list with an error record
// naming it; every other row stays reachable, page by page as the interface
// pages (a page of `limit` rows at offset pages*limit until one is empty), and
// reading the damaged row by id answers that it cannot be converted.
TEST(ListingFailures, AnUnreadableRowIsLeftOutAndEveryOtherRowStaysReachable) {
  struct Case {
    // The damage is an assignment fragment that is spliced into an UPDATE run against the one
    // damaged row.
    std::string name, damage;
  } cases[] = {
      {"unknown kind", "knowledge_item_type = 'file'"},
      {"content not text", "content = X'7B7D'"},
      {"created_at as text", "created_at = '2026-03-07 08:05:09'"},
      {"favourite flag NULL", "is_favourite = NULL"},
  };
  // With 23 items and pages of 5, the damaged index 11 lies on page 11 / 5 = 2. Offsets count the
  // damaged row, so the expected pages are 5, 5, 4, 5 and 3 (23 − 20). The page at offset 25 is
  // then empty.
  constexpr int kItems = 23, kDamaged = 11, kPage = 5;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case uses its own user, derived from its index in the array, so rows from earlier cases
    // never appear in later lists.
    const std::string user = "auth0|damaged-" + std::to_string(&c - cases);
    const auto now = quillvane::db::current_timestamp();
    std::vector<std::string> ids;  // most recently updated first, as listed
    for (int i = 0; i < kItems; ++i) {
      auto m = make_model(user, new_id(), "note", "item " + std::to_string(i));
      // updated_at falls with i, so ids is in the default listing order and expected is that order
      // without index 11.
      m.updated_at = now - i;
      insert_model(m);
      ids.push_back(m.id);
    }
    const std::string damaged = ids[kDamaged];
    Sql sql;
    sql.exec("UPDATE knowledge_items SET " + c.damage + " WHERE id = '" + damaged + "'");
    std::vector<std::string> expected = ids;
    expected.erase(expected.begin() + kDamaged);

    auto ids_of = [](const Json& items) {
      std::vector<std::string> out;
      for (const auto& item : items) out.push_back(item["id"].get<std::string>());
      return out;
    };
    LogTail log;
    // The unlimited listing must answer the other 22 rows in order and leave out only the damaged
    // one.
    auto all = invoke("get_knowledge_items", {{"userId", user}});
    ASSERT_TRUE(all.ok) << all.error;
    EXPECT_EQ(ids_of(all.value), expected);

    std::vector<std::string> paged;
    int pages = 0;
    for (;; ++pages) {
      // Pages the way the interface does: offset pages * kPage, stopping at the first empty page.
      auto page = invoke("get_knowledge_items", {{"userId", user}, {"limit", kPage}, {"offset", pages * kPage}});
      ASSERT_TRUE(page.ok) << page.error;
      if (page.value.empty()) break;
      // Only the page that held the damaged row is short.
      EXPECT_EQ(page.value.size(), std::size_t(pages == kDamaged / kPage ? kPage - 1 : std::min(kPage, kItems - pages * kPage)))
          << "page " << pages;
      for (auto& id : ids_of(page.value)) paged.push_back(id);
    }
    EXPECT_EQ(paged, expected);

    // The embedding-status list is compared as a sorted set because its order is not asserted.
    auto pending = invoke("get_knowledge_items_by_embedding_status", {{"userId", user}, {"status", "pending"}});
    ASSERT_TRUE(pending.ok) << pending.error;
    auto pending_ids = ids_of(pending.value);
    std::sort(pending_ids.begin(), pending_ids.end());
    auto sorted = expected;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(pending_ids, sorted);

    // One error record per list that met the row, each naming it.
    auto records = log.messages("[ERROR] Leaving out knowledge_item \"" + damaged + "\" from the list: ");
    // Three lists read the row: the unlimited listing, page 2 of the paged pass, and the
    // embedding-status listing. No other page reaches row 11, which gives exactly three records.
    EXPECT_EQ(records.size(), std::size_t(3)) << c.name;
    for (const auto& r : records) EXPECT_NE(r.find("it cannot be read: "), std::string::npos) << r;

    // The row is still there: counted, and answered by id as one that cannot be converted.
    EXPECT_EQ(invoke("get_knowledge_items_count", {{"userId", user}}).value, Json(kItems));
    // Both by-id commands report the conversion failure for the damaged row. The next row,
    // ids[12], must still load as an object through each of them.
    for (const auto& name : {"get_knowledge_item", "get_knowledge_item_with_file"}) {
      EXPECT_EQ(invoke(name, {{"userId", user}, {"id", damaged}}).error,
                "Failed to convert KnowledgeItemModel to KnowledgeItem")
          << name;
      auto neighbour = invoke(name, {{"userId", user}, {"id", ids[kDamaged + 1]}});
      EXPECT_TRUE(neighbour.ok && neighbour.value.is_object()) << name << ": " << neighbour.error;
    }
  }
}

}  // namespace
