// Knowledge items from the page of the real window: every kind created through
// the bridge, listed with a filter, starred and deleted, against the database
// the program opened in its private data folder.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "support/webdriver.hpp"
#include "support/window_suite.hpp"

namespace {

using nlohmann::json;

const std::string kUser = "auth0|e2e-knowledge";

class KnowledgeWindow : public qvtest::WindowSuite<KnowledgeWindow> {
 protected:

  // The page's answer: the value, or a failure naming the rejection.
  json ok(const std::string& name, const json& args) {
    json answer = d().invoke(name, args);
    EXPECT_TRUE(answer.contains("ok")) << name << ": " << answer.dump();
    return answer.value("ok", json());
  }
  json list(const json& filters) {
    return ok("get_knowledge_items", {{"userId", kUser}, {"limit", 20}, {"offset", 0}, {"filters", filters}});
  }
  static std::set<std::string> kinds(const json& items) {
    std::set<std::string> out;
    for (const auto& item : items) out.insert(item.value("knowledgeItemType", ""));
    return out;
  }

};

TEST_F(KnowledgeWindow, CreateEveryKindListStarAndDelete) {
  // The filters the library browser sends when nothing is narrowed.
  const json all = {{"projectId", ""}, {"filterType", "all"}, {"sortOrder", "updated"}, {"tags", json::array()}};
  ASSERT_EQ(list(all), json::array());

  const std::set<std::string> every = {"codeSnippet", "documentation", "link", "design",
                                       "openapi",     "note",          "githubRepo", "runbook"};
  for (const auto& kind : every) {
    json request = {{"userId", kUser},       {"knowledgeItemType", kind},     {"title", "A " + kind},
                    {"tags", {"e2e", kind}}, {"content", "content of " + kind}};
    if (kind == "codeSnippet") request["language"] = "typescript";
    if (kind == "link") request["url"] = "https://example.com/";
    EXPECT_EQ(ok("create_knowledge_item", {{"request", request}}), json(nullptr)) << kind;
  }
  json items = list(all);
  ASSERT_EQ(items.size(), 8u) << items.dump();
  EXPECT_EQ(kinds(items), every);
  EXPECT_EQ(ok("get_knowledge_items_count", {{"userId", kUser}}), json(8));

  // One kind by filter; a tag filter matches whole tags regardless of ASCII case.
  json links = list({{"knowledgeItemType", "link"}, {"projectId", ""}, {"filterType", "all"}});
  ASSERT_EQ(links.size(), 1u) << links.dump();
  EXPECT_EQ(links[0]["url"], "https://example.com/");
  EXPECT_EQ(kinds(list({{"tags", {"NOTE", "runbook"}}})), (std::set<std::string>{"note", "runbook"}));

  // Star one: it alone is listed as starred, and comes first by last update.
  std::string starred = links[0]["id"];
  EXPECT_EQ(ok("toggle_knowledge_item_as_favourite", {{"userId", kUser}, {"id", starred}}), json(nullptr));
  json favourites = list({{"filterType", "starred"}, {"projectId", ""}});
  ASSERT_EQ(favourites.size(), 1u) << favourites.dump();
  EXPECT_EQ(favourites[0]["id"], starred);
  EXPECT_EQ(favourites[0]["isFavourite"], true);

  // Delete one: it is gone, the rest stay.
  std::string gone = items[0]["id"];
  EXPECT_EQ(ok("delete_knowledge_item", {{"userId", kUser}, {"id", gone}}), json(nullptr));
  EXPECT_EQ(ok("get_knowledge_item", {{"userId", kUser}, {"id", gone}}), json(nullptr));
  EXPECT_EQ(ok("get_knowledge_items_count", {{"userId", kUser}}), json(7));
  EXPECT_EQ(list(all).size(), 7u);

  // A refusal reaches the page as a plain text.
  json refused = d().invoke("update_knowledge_item", {{"request", {{"userId", kUser}, {"id", gone}}}});
  EXPECT_EQ(refused.value("error", ""), "knowledge item not found") << refused.dump();
  EXPECT_EQ(refused.value("type", ""), "string");
}

}  // namespace

namespace {

// Star toggles one after another as fast as the page sends them, then a read:
// every call is answered.
TEST_F(KnowledgeWindow, ARunOfTogglesIsAnsweredToTheEnd) {
  const std::string user = "auth0|e2e-toggle-run";
  json request = {{"userId", user}, {"knowledgeItemType", "note"}, {"title", "run"}, {"tags", json::array()}};
  ASSERT_EQ(ok("create_knowledge_item", {{"request", request}}), json(nullptr));
  json items = ok("get_knowledge_items", {{"userId", user}});
  ASSERT_EQ(items.size(), 1u);
  const std::string id = items[0]["id"];
  for (int i = 0; i < 40; ++i)
    ASSERT_EQ(ok("toggle_knowledge_item_as_favourite", {{"userId", user}, {"id", id}}), json(nullptr)) << i;
  EXPECT_EQ(ok("get_knowledge_item", {{"userId", user}, {"id", id}})["isFavourite"], false);
}

}  // namespace
