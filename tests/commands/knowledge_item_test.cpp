// The single-item commands against a real database file: what create stores
// per kind, how an update is applied, toggling, deleting, files, and that
// another user's item behaves like a missing one.
#include <gtest/gtest.h>

#include "support/commands/knowledge_env.hpp"
#include "src/contracts/content_data.hpp"

using namespace kt;

namespace {

// Every item made here carries the single tag "t1", which the metadata and read checks below
// expect back.
Json create_request(const std::string& user, const std::string& kind, const std::string& title) {
  return {{"userId", user}, {"knowledgeItemType", kind}, {"title", title}, {"tags", {"t1"}}};
}

// Creates one item and returns its id (the newest of the user's items).
std::string create(const Json& request) {
  // Create answers null on success and returns no id. The id is therefore read back as the user's
  // greatest id, which works because each test uses its own user and reads straight after one
  // create.
  auto answer = invoke("create_knowledge_item", {{"request", request}});
  EXPECT_TRUE(answer.ok) << answer.error;
  EXPECT_EQ(answer.value, Json(nullptr));
  Sql sql;
  return sql.text("SELECT id FROM knowledge_items WHERE user_id = ?1 ORDER BY id DESC LIMIT 1",
                  {request["userId"].get<std::string>()})
      .value_or("");
}

// The name is pasted into the SQL text, so callers can pass expressions such as "created_at =
// updated_at" or a || concatenation; only the id is bound. The tests treat nullopt as a NULL
// column value.
std::optional<std::string> column(const std::string& id, const std::string& name) {
  Sql sql;
  return sql.text("SELECT " + name + " FROM knowledge_items WHERE id = ?1", {id});
}

// Table of what create stores in the two derived columns. content_format comes from language on a
// codeSnippet and from format on a note or documentation. source comes from sourceUrl, or from url
// on a link only. For example, a link with url "" stores "" rather than NULL, and a link with both
// keys stores the sourceUrl.
TEST(CreateKnowledgeItem, StoresFormatAndSourceByKind) {
  struct Case {
    const char* kind;
    Json extra;
    std::optional<std::string> content_format, source;
  } cases[] = {
      {"codeSnippet", {{"language", "sql"}, {"format", "x"}}, "sql", std::nullopt},
      {"codeSnippet", Json::object(), std::nullopt, std::nullopt},
      {"note", {{"format", "markdown"}, {"language", "go"}}, "markdown", std::nullopt},
      {"note", {{"url", "https://n.example"}}, std::nullopt, std::nullopt},
      {"documentation", {{"format", "markdown"}, {"sourceUrl", "https://d.example"}}, "markdown",
       "https://d.example"},
      {"link", {{"url", "https://l.example"}, {"language", "sql"}, {"format", "md"}}, std::nullopt,
       "https://l.example"},
      {"link", {{"url", "https://l.example"}, {"sourceUrl", "https://s.example"}}, std::nullopt, "https://s.example"},
      {"link", {{"url", ""}}, std::nullopt, ""},
      {"design", {{"language", "sql"}, {"url", "https://x.example"}}, std::nullopt, std::nullopt},
      {"openapi", {{"format", "yaml"}, {"specification", "openapi: 3.0.0"}}, std::nullopt, std::nullopt},
      {"githubRepo", {{"url", "https://github.com/a/b"}}, std::nullopt, std::nullopt},
      {"runbook", {{"language", "bash"}}, std::nullopt, std::nullopt},
  };
  const std::string user = "auth0|create";
  for (const auto& c : cases) {
    auto request = create_request(user, c.kind, std::string("item ") + c.kind);
    // Extra keys go at the top level of the request, beside userId and title, exactly where the
    // content check at the end of the loop looks for them.
    for (const auto& [k, v] : c.extra.items()) request[k] = v;
    auto id = create(request);
    // The trace is set after create, so any failure below names the kind and its extra keys.
    SCOPED_TRACE(std::string(c.kind) + " " + c.extra.dump());
    EXPECT_EQ(column(id, "content_format"), c.content_format);
    EXPECT_EQ(column(id, "source"), c.source);
    EXPECT_EQ(column(id, "knowledge_item_type"), std::optional<std::string>(c.kind));
    EXPECT_EQ(column(id, "source_type"), std::optional<std::string>("user"));
    EXPECT_EQ(column(id, "embedding_status"), std::optional<std::string>("pending"));
    EXPECT_EQ(column(id, "is_favourite"), std::optional<std::string>("0"));
    // SQL evaluates the comparison to 1 when both stamps are equal, so a new row has one shared
    // timestamp.
    EXPECT_EQ(column(id, "created_at = updated_at"), std::optional<std::string>("1"));
    // The whole metadata text is compared, so key order (description, tags, projectName,
    // isStarred) and the null/false defaults are part of what is checked.
    EXPECT_EQ(column(id, "metadata"),
              std::optional<std::string>(R"({"description":null,"tags":["t1"],"projectName":null,"isStarred":false})"));
    auto content = column(id, "content").value();
    // The hash must match one recomputed from the stored content text, not from the request.
    EXPECT_EQ(column(id, "content_hash"), std::optional<std::string>(quillvane::contracts::content_hash(content)));
    // The content keeps every request value under its own key.
    auto stored = host::parse_strict(content);
    // Keys that set no column, such as language on a note, still survive in the content.
    for (const auto& [k, v] : c.extra.items()) EXPECT_EQ(stored[k], v) << k;

    auto got = invoke("get_knowledge_item", {{"userId", user}, {"id", id}});
    ASSERT_TRUE(got.ok) << got.error;
    EXPECT_EQ(got.value["knowledgeItemType"], c.kind);
    EXPECT_EQ(got.value["isFavourite"], false);
    EXPECT_EQ(got.value["projectName"], nullptr);
    EXPECT_EQ(got.value["tags"], Json({"t1"}));
    // Pins the number of keys in a read answer, so adding or dropping a field fails here.
    EXPECT_EQ(got.value.size(), 18u);
  }
}

// Checks the id format, then three refusals that must leave the user's row count unchanged.
TEST(CreateKnowledgeItem, NewRowIdentityAndRefusals) {
  const std::string user = "auth0|create-refusals";
  auto id = create(create_request(user, "note", "n"));
  // In the 8-4-4-4-12 UUID layout, index 14 is the version digit; the ids are lowercase hex with
  // hyphens.
  ASSERT_EQ(id.size(), 36u);
  EXPECT_EQ(id[14], '7');  // UUID version 7
  EXPECT_EQ(id.find_first_not_of("0123456789abcdef-"), std::string::npos);

  Sql sql;
  auto before = sql.integer("SELECT COUNT(*) FROM knowledge_items WHERE user_id = ?1", {user});
  // Captures log lines from this point on, so the only error seen is the one from the project
  // insert below.
  LogTail log;
  auto request = create_request(user, "note", "orphan");
  // An unknown projectId is turned away by the database's foreign key check, and the command
  // answers its generic insert error.
  request["projectId"] = "no-such-project";
  auto answer = invoke("create_knowledge_item", {{"request", request}});
  EXPECT_EQ(answer.error, "Failed to insert knowledge item into database");
  EXPECT_EQ(log.messages("[ERROR] Raw Sqlite error: "),
            std::vector<std::string>{"Raw Sqlite error: FOREIGN KEY constraint failed"});
  request.erase("projectId");
  // An unknown fileId fails the same way; only the answer text is checked this time.
  request["fileId"] = "no-such-file";
  EXPECT_EQ(invoke("create_knowledge_item", {{"request", request}}).error,
            "Failed to insert knowledge item into database");
  EXPECT_EQ(sql.integer("SELECT COUNT(*) FROM knowledge_items WHERE user_id = ?1", {user}), before);

  // Argument-shape refusals: request missing, a kind outside the eight listed variants, and no
  // title. Each answer text is compared whole.
  struct Case {
    Json args;
    std::string error;
  } cases[] = {
      {Json::object(),
       "invalid args `request` for command `create_knowledge_item`: command create_knowledge_item missing required "
       "key request"},
      {{{"request", {{"userId", user}, {"knowledgeItemType", "file"}, {"title", "t"}, {"tags", Json::array()}}}},
       "invalid args `request` for command `create_knowledge_item`: unknown variant `file`, expected one of "
       "`codeSnippet`, `documentation`, `link`, `design`, `openapi`, `note`, `githubRepo`, `runbook`"},
      {{{"request", {{"userId", user}, {"knowledgeItemType", "note"}, {"tags", Json::array()}}}},
       "invalid args `request` for command `create_knowledge_item`: missing field `title`"},
  };
  for (const auto& c : cases) EXPECT_EQ(invoke("create_knowledge_item", c.args).error, c.error);
  EXPECT_EQ(sql.integer("SELECT COUNT(*) FROM knowledge_items WHERE user_id = ?1", {user}), before);
}

// Table of how update maps keys by kind. On a note, language sets the format column, but format
// wins when both are sent. On a code snippet, format stays only in the content. On a design, url
// leaves source alone, while sourceUrl sets it. On a link, sourceUrl beats url. Null values are
// skipped.
TEST(UpdateKnowledgeItem, AppliesEachKeyByKind) {
  const std::string user = "auth0|update";
  struct Case {
    const char* name;
    const char* kind;
    Json create_extra;
    Json update;
    // Expected afterwards (nullopt in `source`/`format` means NULL).
    std::optional<std::string> content_format, source;
    Json content_expect;  // content keys to check
  } cases[] = {
      {"language on a note sets the format", "note", {{"format", "md"}}, {{"language", "go"}}, "go", std::nullopt,
       {{"language", "go"}, {"format", "md"}}},
      {"format wins over language on a note", "note", Json::object(), {{"language", "go"}, {"format", "md"}}, "md",
       std::nullopt, {{"language", "go"}, {"format", "md"}}},
      {"format on a code snippet stays in the content", "codeSnippet", {{"language", "sql"}}, {{"format", "x"}},
       "sql", std::nullopt, {{"format", "x"}}},
      {"url on a design leaves the source", "design", Json::object(), {{"url", "https://u.example"}}, std::nullopt,
       std::nullopt, {{"url", "https://u.example"}}},
      {"sourceUrl on a design sets the source", "design", Json::object(), {{"sourceUrl", "https://s.example"}},
       std::nullopt, "https://s.example", {{"sourceUrl", "https://s.example"}}},
      {"url on a link sets the source", "link", {{"url", "https://old.example"}}, {{"url", "https://new.example"}},
       std::nullopt, "https://new.example", {{"url", "https://new.example"}}},
      {"sourceUrl wins over url", "link", Json::object(),
       {{"url", "https://u.example"}, {"sourceUrl", "https://s.example"}}, std::nullopt, "https://s.example",
       {{"url", "https://u.example"}, {"sourceUrl", "https://s.example"}}},
      {"null keys change nothing", "note", {{"content", "keep"}, {"format", "md"}},
       {{"content", nullptr}, {"format", nullptr}, {"title", nullptr}}, "md", std::nullopt, {{"content", "keep"}}},
      {"the rest of the content keys", "openapi", Json::object(),
       {{"content", "c"}, {"fileName", "f"}, {"version", "v"}, {"thumbnail", "t"}, {"favicon", "i"},
        {"specification", "s"}},
       std::nullopt, std::nullopt,
       {{"content", "c"}, {"fileName", "f"}, {"version", "v"}, {"thumbnail", "t"}, {"favicon", "i"},
        {"specification", "s"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto request = create_request(user, c.kind, "before");
    for (const auto& [k, v] : c.create_extra.items()) request[k] = v;
    auto id = create(request);
    // Copied because the case table is const and the id and user must be added.
    Json update = c.update;
    update["userId"] = user;
    update["id"] = id;
    auto answer = invoke("update_knowledge_item", {{"request", update}});
    ASSERT_TRUE(answer.ok) << answer.error;
    EXPECT_EQ(answer.value["id"], id);
    // No case sends a real title, so the created title must come back unchanged; the null title
    // case proves null is ignored.
    EXPECT_EQ(answer.value["title"], "before");
    EXPECT_EQ(column(id, "content_format"), c.content_format);
    EXPECT_EQ(column(id, "source"), c.source);
    auto content = column(id, "content").value();
    EXPECT_EQ(column(id, "content_hash"), std::optional<std::string>(quillvane::contracts::content_hash(content)));
    auto stored = host::parse_strict(content);
    for (const auto& [k, v] : c.content_expect.items()) EXPECT_EQ(stored[k], v) << k;
    // The answer is the stored row.
    EXPECT_EQ(answer.value, invoke("get_knowledge_item", {{"userId", user}, {"id", id}}).value);
  }
}

// Covers isStarred, tags, description and a row whose metadata is NULL.
TEST(UpdateKnowledgeItem, TitleTagsStarAndMetadata) {
  const std::string user = "auth0|update-meta";
  auto request = create_request(user, "note", "old");
  request["description"] = "desc";
  request["content"] = "body";
  auto id = create(request);
  auto content_before = column(id, "content");
  // These snapshots show that a metadata-only update rewrites the content and hash to the same
  // bytes.
  auto hash_before = column(id, "content_hash");

  // isStarred alone: the star column stays, the content text and hash are rewritten unchanged.
  auto answer = invoke("update_knowledge_item", {{"request", {{"userId", user}, {"id", id}, {"isStarred", true}}}});
  ASSERT_TRUE(answer.ok) << answer.error;
  // isStarred lives only in metadata; the is_favourite column that the answer's isFavourite
  // reports stays false.
  EXPECT_EQ(answer.value["isFavourite"], false);
  EXPECT_EQ(column(id, "content"), content_before);
  EXPECT_EQ(column(id, "content_hash"), hash_before);
  EXPECT_EQ(column(id, "metadata"),
            std::optional<std::string>(R"({"description":"desc","tags":["t1"],"projectName":null,"isStarred":true})"));

  // No tags key keeps the tags; an empty list empties them.
  answer = invoke("update_knowledge_item", {{"request", {{"userId", user}, {"id", id}, {"title", "new"}}}});
  EXPECT_EQ(answer.value["title"], "new");
  EXPECT_EQ(answer.value["tags"], Json({"t1"}));
  answer = invoke("update_knowledge_item",
                  {{"request", {{"userId", user}, {"id", id}, {"tags", Json::array()}, {"description", "d2"}}}});
  EXPECT_EQ(answer.value["tags"], Json::array());
  EXPECT_EQ(answer.value["description"], "d2");

  // A row whose metadata is NULL gets the default document with the changes.
  Sql sql;
  // Clears metadata directly in the database to reach the fallback path.
  sql.exec("UPDATE knowledge_items SET metadata = NULL WHERE id = '" + id + "'");
  answer = invoke("update_knowledge_item", {{"request", {{"userId", user}, {"id", id}, {"tags", {"x"}}}}});
  ASSERT_TRUE(answer.ok) << answer.error;
  // The default document is built first and then the change applied: tags ["x"], all else default,
  // including the earlier description being lost.
  EXPECT_EQ(column(id, "metadata"),
            std::optional<std::string>(R"({"description":null,"tags":["x"],"projectName":null,"isStarred":false})"));
}

// Each refusal must leave the row exactly as it was, including updated_at.
TEST(UpdateKnowledgeItem, RefusalsWriteNothing) {
  const std::string user = "auth0|update-refusals";
  auto id = create(create_request(user, "note", "mine"));
  // One concatenated fingerprint of the row, so any write to these columns changes it.
  auto row_before = column(id, "title || content || metadata || updated_at");
  struct Case {
    const char* name;
    Json request;
    std::string error;
  } cases[] = {
      {"missing id", {{"userId", user}, {"id", "0190a4b2-0000-7000-8000-00000000dead"}, {"title", "x"}},
       "knowledge item not found"},
      {"another user's item", {{"userId", "auth0|intruder"}, {"id", id}, {"title", "x"}}, "knowledge item not found"},
      {"id missing from the request", {{"userId", user}, {"title", "x"}},
       "invalid args `request` for command `update_knowledge_item`: missing field `id`"},
      {"wrong type", {{"userId", user}, {"id", id}, {"isStarred", "yes"}},
       "invalid args `request` for command `update_knowledge_item`: invalid type: string, expected a boolean for "
       "key `isStarred`"},
  };
  // Another user's id answers the same "not found" as a missing one, so ownership is not revealed.
  for (const auto& c : cases) EXPECT_EQ(invoke("update_knowledge_item", {{"request", c.request}}).error, c.error)
      << c.name;
  EXPECT_EQ(column(id, "title || content || metadata || updated_at"), row_before);

  // Unreadable stored content: nothing is written.
  Sql sql;
  // Stores a number where the content text is expected; update then fails while parsing and writes
  // no title.
  sql.exec("UPDATE knowledge_items SET content = '{\"content\":1}' WHERE id = '" + id + "'");
  auto before = column(id, "title");
  EXPECT_EQ(invoke("update_knowledge_item", {{"request", {{"userId", user}, {"id", id}, {"title", "x"}}}}).error,
            "Failed to apply updates to knowledge item.");
  EXPECT_EQ(column(id, "title"), before);
}

// The star column flips 0 to 1 to 0, each toggle restamps updated_at, and metadata is never
// touched.
TEST(ToggleFavourite, TwiceRestoresAndLeavesMetadata) {
  const std::string user = "auth0|toggle";
  auto id = create(create_request(user, "link", "l"));
  auto metadata = column(id, "metadata");
  // Push updated_at into the past so the stamp of each toggle shows.
  Sql sql;
  // Sets a stamp far in the past so that a later stamp from each toggle can be told apart; it is
  // reset at the end of each pass.
  sql.exec("UPDATE knowledge_items SET updated_at = 1000 WHERE id = '" + id + "'");
  for (const char* expected : {"1", "0"}) {
    auto answer = invoke("toggle_knowledge_item_as_favourite", {{"userId", user}, {"id", id}});
    ASSERT_TRUE(answer.ok) << answer.error;
    EXPECT_EQ(answer.value, Json(nullptr));
    EXPECT_EQ(column(id, "is_favourite"), std::optional<std::string>(expected));
    EXPECT_EQ(column(id, "metadata"), metadata);
    EXPECT_GT(std::stoll(column(id, "updated_at").value()), 1000);
    sql.exec("UPDATE knowledge_items SET updated_at = 1000 WHERE id = '" + id + "'");
  }
  // Another user's toggle is refused and leaves the star where the loop left it, at 0.
  EXPECT_EQ(invoke("toggle_knowledge_item_as_favourite", {{"userId", "auth0|intruder"}, {"id", id}}).error,
            "knowledge item not found");
  EXPECT_EQ(column(id, "is_favourite"), std::optional<std::string>("0"));
}

// Delete always answers null: for another user's item, which stays, and for an item already gone.
TEST(DeleteKnowledgeItem, OnlyTheOwnersItemGoes) {
  const std::string user = "auth0|delete";
  auto id = create(create_request(user, "note", "gone soon"));
  EXPECT_EQ(invoke("delete_knowledge_item", {{"userId", "auth0|intruder"}, {"id", id}}).value, Json(nullptr));
  EXPECT_TRUE(invoke("get_knowledge_item", {{"userId", user}, {"id", id}}).value.is_object());
  EXPECT_EQ(invoke("delete_knowledge_item", {{"userId", user}, {"id", id}}).value, Json(nullptr));
  EXPECT_EQ(invoke("get_knowledge_item", {{"userId", user}, {"id", id}}).value, Json(nullptr));
  auto again = invoke("delete_knowledge_item", {{"userId", user}, {"id", id}});
  EXPECT_TRUE(again.ok);
  EXPECT_EQ(again.value, Json(nullptr));
}

TEST(ReadKnowledgeItem, WithFileAndAfterTheFileIsDeleted) {
  const std::string user = "auth0|with-file";
  Sql sql;
  // Inserts the file row by hand with fixed values, so the file part of the answer can be compared
  // as exact JSON text.
  sql.exec("INSERT INTO files (id, original_name, file_path, file_type, file_size, mime_type, hash, created_at, "
           "updated_at, sync_status, cloud_url) VALUES ('file-1', 'a.png', '/data/files/images/file-1.png', 'image', "
           "42, 'image/png', 'abc', 10, 11, 'pending', NULL)");
  auto request = create_request(user, "design", "drawing");
  request["fileId"] = "file-1";
  auto id = create(request);

  auto answer = invoke("get_knowledge_item_with_file", {{"userId", user}, {"id", id}});
  ASSERT_TRUE(answer.ok) << answer.error;
  EXPECT_EQ(answer.value.size(), 2u);
  // The pair's first key is knowledgeItem; the dump below also pins the order and camelCase names
  // of the file's keys.
  EXPECT_EQ(answer.value.begin().key(), "knowledgeItem");
  EXPECT_EQ(answer.value["knowledgeItem"]["id"], id);
  EXPECT_EQ(answer.value["file"].dump(),
            R"({"id":"file-1","originalName":"a.png","filePath":"/data/files/images/file-1.png","fileType":"image",)"
            R"("fileSize":42,"mimeType":"image/png","hash":"abc","createdAt":10,"updatedAt":11,)"
            R"("syncStatus":"pending","cloudUrl":null})");

  // Once the file row is gone, the item's file_id reads back NULL and the item still loads, with
  // file answered as null.
  sql.exec("DELETE FROM files WHERE id = 'file-1'");
  answer = invoke("get_knowledge_item_with_file", {{"userId", user}, {"id", id}});
  ASSERT_TRUE(answer.ok) << answer.error;
  EXPECT_EQ(answer.value["file"], nullptr);
  EXPECT_EQ(column(id, "file_id"), std::nullopt);
  EXPECT_TRUE(invoke("get_knowledge_item", {{"userId", user}, {"id", id}}).value.is_object());

  // Missing and other users' ids answer null, not an error.
  for (const auto& name : {"get_knowledge_item", "get_knowledge_item_with_file"}) {
    EXPECT_EQ(invoke(name, {{"userId", "auth0|intruder"}, {"id", id}}).value, Json(nullptr)) << name;
    auto missing = invoke(name, {{"userId", user}, {"id", "nope"}});
    EXPECT_TRUE(missing.ok) << name;
    EXPECT_EQ(missing.value, Json(nullptr)) << name;
  }
}

// A stored kind that is not a known variant, or a NULL is_favourite, makes both reads fail with
// the conversion text.
TEST(ReadKnowledgeItem, BadRowsAnswerTheCommandsText) {
  const std::string user = "auth0|bad-single";
  auto id = create(create_request(user, "note", "n"));
  Sql sql;
  sql.exec("UPDATE knowledge_items SET knowledge_item_type = 'file' WHERE id = '" + id + "'");
  for (const auto& name : {"get_knowledge_item", "get_knowledge_item_with_file"})
    EXPECT_EQ(invoke(name, {{"userId", user}, {"id", id}}).error,
              "Failed to convert KnowledgeItemModel to KnowledgeItem")
        << name;
  // A row whose values cannot even be read is answered the same way by the
  // reads; the toggle, which must read it to write it back, cannot find it.
  sql.exec("UPDATE knowledge_items SET knowledge_item_type = 'note', is_favourite = NULL WHERE id = '" + id + "'");
  for (const auto& name : {"get_knowledge_item", "get_knowledge_item_with_file"})
    EXPECT_EQ(invoke(name, {{"userId", user}, {"id", id}}).error,
              "Failed to convert KnowledgeItemModel to KnowledgeItem")
        << name;
  // The toggle cannot read the row with a NULL star, so it answers a lookup failure instead.
  EXPECT_EQ(invoke("toggle_knowledge_item_as_favourite", {{"userId", user}, {"id", id}}).error,
            "Failed to find knowledge item by id.");
}

}  // namespace
