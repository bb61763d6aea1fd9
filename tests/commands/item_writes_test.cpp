// Changes that read and write one item together: concurrent star toggles,
// and a design's stored file, which follows the item through update and
// delete — against a real database file and real stored copies.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "host/async.hpp"
#include "support/commands/knowledge_env.hpp"
#include "src/commands/command.hpp"

using namespace kt;

namespace {

namespace fs = std::filesystem;

Json create_request(const std::string& user, const std::string& kind, const std::string& title) {
  return {{"userId", user}, {"knowledgeItemType", kind}, {"title", title}, {"tags", Json::array()}};
}

std::string create(Json request) {
  auto answer = invoke("create_knowledge_item", {{"request", request}});
  EXPECT_TRUE(answer.ok) << answer.error;
  Sql sql;
  return sql.text("SELECT id FROM knowledge_items WHERE user_id = ?1 ORDER BY id DESC LIMIT 1",
                  {request["userId"].get<std::string>()})
      .value_or("");
}

// Stores a new file through "add_file"; answers its id.
std::string add_file(const std::string& name, const std::string& bytes) {
  auto source = env().root / ("source-" + new_id() + "-" + name);
  std::ofstream(source, std::ios::binary) << bytes;
  auto added = invoke("add_file", {{"request", {{"filePath", source.string()}, {"originalName", name}}}});
  if (!added.ok) {
    ADD_FAILURE() << "add_file: " << added.error;
    return {};
  }
  return added.value.get<std::string>();
}

// The stored copy's path, or nullopt when the file has no row.
std::optional<fs::path> stored_copy(const std::string& file_id) {
  Sql sql;
  if (sql.integer("SELECT count(*) FROM files WHERE id = ?1", {file_id}) == 0) return std::nullopt;
  return fs::path(sql.text("SELECT file_path FROM files WHERE id = ?1", {file_id}).value());
}

std::optional<std::string> file_of(const std::string& item_id) {
  Sql sql;
  return sql.text("SELECT file_id FROM knowledge_items WHERE id = ?1", {item_id});
}

Json update(const std::string& user, const std::string& id, Json changes) {
  changes["userId"] = user;
  changes["id"] = id;
  auto answer = invoke("update_knowledge_item", {{"request", changes}});
  return answer.ok ? answer.value : Json(answer.error);
}

// Many toggles at once: each reads the value the previous one wrote. A
// trigger records any toggle that wrote the value the row already held (the
// mark of two toggles reading the same value).
TEST(ToggleFavourite, ConcurrentTogglesEachFlipTheStar) {
  const std::string user = "auth0|toggle-race";
  auto id = create(create_request(user, "note", "raced"));
  Sql sql;
  sql.exec("CREATE TABLE IF NOT EXISTS test_same_value_writes (item TEXT)");
  sql.exec("CREATE TRIGGER IF NOT EXISTS test_same_value AFTER UPDATE OF is_favourite ON knowledge_items "
           "WHEN NEW.is_favourite = OLD.is_favourite BEGIN INSERT INTO test_same_value_writes VALUES (NEW.id); END");
  constexpr int kRounds = 3, kToggles = 9;
  for (int round = 0; round < kRounds; ++round) {
    std::vector<std::thread> threads;
    std::vector<std::string> errors(kToggles);
    for (int t = 0; t < kToggles; ++t)
      threads.emplace_back([&, t] {
        auto answer = invoke("toggle_knowledge_item_as_favourite", {{"userId", user}, {"id", id}});
        if (!answer.ok) errors[t] = answer.error;
      });
    for (auto& th : threads) th.join();
    for (const auto& e : errors) EXPECT_EQ(e, "");
    // An odd number of flips per round.
    EXPECT_EQ(sql.integer("SELECT is_favourite FROM knowledge_items WHERE id = ?1", {id}), (round + 1) % 2)
        << "round " << round;
  }
  EXPECT_EQ(sql.integer("SELECT count(*) FROM test_same_value_writes WHERE item = ?1", {id}), 0);
}

TEST(DesignFile, UpdateRelinksAndRemovesTheReplacedCopyOnlyAfterSuccess) {
  const std::string user = "auth0|design-file";
  auto first = add_file("first.excalidraw", R"({"type":"excalidraw"})");
  auto request = create_request(user, "design", "drawing");
  request["fileId"] = first;
  auto id = create(request);
  auto first_copy = stored_copy(first).value();
  ASSERT_TRUE(fs::exists(first_copy));

  // A file id that names no stored file: the update fails and nothing moves.
  EXPECT_EQ(update(user, id, {{"title", "renamed"}, {"fileId", "0190a4b2-0000-7000-8000-00000000dead"}}),
            Json("Failed to update knowledge item."));
  EXPECT_EQ(file_of(id), first);
  EXPECT_TRUE(fs::exists(first_copy));
  EXPECT_EQ(invoke("get_knowledge_item", {{"userId", user}, {"id", id}}).value["title"], "drawing");

  // The same file again, or no file key: nothing is let go of.
  EXPECT_TRUE(update(user, id, {{"fileId", first}}).is_object());
  EXPECT_TRUE(update(user, id, {{"title", "kept"}}).is_object());
  EXPECT_EQ(file_of(id), first);
  EXPECT_TRUE(fs::exists(first_copy));

  // Replacing the file links the new one and removes the old row and copy.
  auto second = add_file("second.png", "\x89PNG\r\n");
  auto answer = update(user, id, {{"title", "replaced"}, {"fileId", second}});
  ASSERT_TRUE(answer.is_object()) << answer;
  EXPECT_EQ(answer["title"], "replaced");
  EXPECT_EQ(file_of(id), second);
  EXPECT_EQ(stored_copy(first), std::nullopt);
  EXPECT_FALSE(fs::exists(first_copy));
  auto with_file = invoke("get_knowledge_item_with_file", {{"userId", user}, {"id", id}});
  EXPECT_EQ(with_file.value["file"]["id"], second);

  // A file another item still uses stays when one of them moves away from it.
  auto other = create([&] {
    auto r = create_request(user, "design", "sharing");
    r["fileId"] = second;
    return r;
  }());
  auto third = add_file("third.svg", "<svg/>");
  ASSERT_TRUE(update(user, id, {{"fileId", third}}).is_object());
  EXPECT_TRUE(fs::exists(stored_copy(second).value()));
  EXPECT_EQ(file_of(other), second);
}

TEST(DesignFile, DeletingADesignRemovesItsStoredFile) {
  const std::string user = "auth0|design-delete";
  auto file = add_file("plan.excalidraw", "{}");
  auto copy = stored_copy(file).value();
  auto design = create([&] {
    auto r = create_request(user, "design", "plan");
    r["fileId"] = file;
    return r;
  }());
  // Another user's delete touches neither the item nor its file.
  EXPECT_EQ(invoke("delete_knowledge_item", {{"userId", "auth0|intruder"}, {"id", design}}).value, Json(nullptr));
  EXPECT_TRUE(fs::exists(copy));

  EXPECT_EQ(invoke("delete_knowledge_item", {{"userId", user}, {"id", design}}).value, Json(nullptr));
  EXPECT_EQ(invoke("get_knowledge_item", {{"userId", user}, {"id", design}}).value, Json(nullptr));
  EXPECT_EQ(stored_copy(file), std::nullopt);
  EXPECT_FALSE(fs::exists(copy));

  // A design whose file another item uses, and an item of another kind,
  // leave the file in place.
  auto shared = add_file("shared.png", "png");
  auto shared_copy = stored_copy(shared).value();
  std::vector<std::string> ids;
  for (const char* kind : {"design", "documentation"}) {
    auto r = create_request(user, kind, kind);
    r["fileId"] = shared;
    ids.push_back(create(r));
  }
  EXPECT_EQ(invoke("delete_knowledge_item", {{"userId", user}, {"id", ids[0]}}).value, Json(nullptr));
  EXPECT_TRUE(fs::exists(shared_copy));
  EXPECT_EQ(invoke("delete_knowledge_item", {{"userId", user}, {"id", ids[1]}}).value, Json(nullptr));
  EXPECT_TRUE(fs::exists(shared_copy));
  EXPECT_EQ(stored_copy(shared), shared_copy);
}

}  // namespace

namespace {

// A long run of writes, one after another as a user clicking fast makes them:
// every command keeps being answered and the last read sees every change.
TEST(ItemWrites, ALongRunOfWritesKeepsEveryCommandAnswered) {
  const std::string user = "auth0|write-run";
  auto id = create(create_request(user, "note", "run"));
  for (int i = 0; i < 80; ++i) {
    auto toggled = invoke("toggle_knowledge_item_as_favourite", {{"userId", user}, {"id", id}});
    ASSERT_TRUE(toggled.ok) << i << ": " << toggled.error;
    if (i % 10 == 0) {
      ASSERT_TRUE(update(user, id, {{"title", "run " + std::to_string(i)}}).is_object()) << i;
      auto extra = create(create_request(user, "link", "extra " + std::to_string(i)));
      ASSERT_EQ(invoke("delete_knowledge_item", {{"userId", user}, {"id", extra}}).value, Json(nullptr)) << i;
    }
  }
  auto item = invoke("get_knowledge_item", {{"userId", user}, {"id", id}});
  ASSERT_TRUE(item.ok) << item.error;
  EXPECT_EQ(item.value["isFavourite"], false);
  EXPECT_EQ(item.value["title"], "run 70");
}

}  // namespace
