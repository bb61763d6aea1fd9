// Projects through their commands, on a real database file.
#include <regex>

#include "db_fixture.hpp"
#include "src/contracts/project.hpp"
#include "src/db/utils.hpp"

namespace {

using namespace qvdbtest;
namespace db = quillvane::db;

// Every test starts on the fixture's migrated database file. Commands run through the same call
// path the page uses, and RawDb opens the file separately to plant rows or inspect them.
class ProjectsTest : public DbTest {
 protected:
  // Answers the command's ok flag, its JSON value and, on failure, its error text, so tests can
  // compare the exact message a caller sees.
  CallResult run(const std::string& name, Json args) { return qvtest::call_command(name, std::move(args)); }

  // A row written directly, so that updated_at can be chosen.
  void put(const std::string& id, const std::string& user, std::int64_t updated_at, const char* tags = "NULL") {
    // Values follow the table's column order: id, user_id, name ("name " plus the id), description
    // NULL, tags, created_at 1, updated_at. The tags argument is spliced in as SQL text, so
    // callers pass NULL or a quoted literal such as '["a"]'.
    RawDb(db_file()).exec("INSERT INTO projects VALUES ('" + id + "', '" + user + "', 'name " + id + "', NULL, " +
                          tags + ", 1, " + std::to_string(updated_at) + ")");
  }
  // Keeps the list's order, so comparisons check the sorting as well as which rows came back.
  std::vector<std::string> ids_of(const Json& list) {
    std::vector<std::string> out;
    for (const auto& p : list) out.push_back(p["id"].get<std::string>());
    return out;
  }
};

TEST_F(ProjectsTest, CreateStoresTagsAsTheRequestGivesThem) {
  struct Case {
    std::string name;
    Json tags;  // discarded when "absent"
    std::optional<std::string> stored;
    Json answered;
  };
  // Absent, null and an empty array all end as SQL NULL and read back as null. Only a non-empty
  // list is stored, as compact JSON text with its escapes kept.
  const std::vector<Case> cases = {
      {"absent", "absent", std::nullopt, nullptr},
      {"null", nullptr, std::nullopt, nullptr},
      {"empty", Json::array(), std::nullopt, nullptr},
      {"filled", Json::array({"a", "b"}), R"(["a","b"])", Json::array({"a", "b"})},
      {"quotes kept", Json::array({"say \"hi\""}), R"(["say \"hi\""])", Json::array({"say \"hi\""})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A user for each case keeps each case's single row apart in the shared file.
    std::string user = "user-" + c.name;
    // The request's own id is not used: the stored id checked below must be a freshly made one.
    Json request = {{"userId", user}, {"name", "P"}, {"id", "chosen-by-page"}};
    // For the "absent" case the key is omitted rather than sent as null.
    if (c.tags != "absent") request["tags"] = c.tags;
    auto created = run("create_project", {{"request", request}});
    ASSERT_TRUE(created.ok) << created.error;
    // Creation answers null, so the new id can only be found by reading the table.
    EXPECT_TRUE(created.value.is_null());

    RawDb raw(db_file());
    auto rows = raw.rows("SELECT id, tags, created_at, updated_at, description FROM projects WHERE user_id = '" + user + "'");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][1], c.stored);
    // A new row has created_at equal to updated_at.
    EXPECT_EQ(rows[0][2], rows[0][3]);
    EXPECT_EQ(rows[0][4], std::nullopt);
    std::string id = *rows[0][0];
    // The text form of a version 7 UUID: version digit 7 and a variant digit of 8, 9, a or b.
    EXPECT_TRUE(std::regex_match(id, std::regex("^[0-9a-f]{8}-[0-9a-f]{4}-7[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$")))
        << id;

    auto got = run("get_project", {{"userId", user}, {"id", id}});
    ASSERT_TRUE(got.ok) << got.error;
    EXPECT_EQ(got.value["tags"], c.answered);
    EXPECT_TRUE(got.value["description"].is_null());
    // Compares the exact camelCase keys and their order in the answer, which holds description as
    // null rather than leaving it out.
    std::vector<std::string> keys;
    for (auto& [k, v] : got.value.items()) keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<std::string>{"id", "userId", "name", "description", "tags", "createdAt", "updatedAt"}));
  }
}

// Rows p1 to p5 get updated_at 101 to 105, so newest first reads p5 down to p1.
TEST_F(ProjectsTest, PagingTable) {
  // p5 is the most recently updated.
  for (int i = 1; i <= 5; ++i) put("p" + std::to_string(i), "u", 100 + i);
  // This row is the newest of all but belongs to another user, so it must never appear in u's
  // pages.
  put("other", "someone-else", 999);
  struct Case {
    Json args;
    std::vector<std::string> ids;
  };
  // Null limit and offset count as absent. An offset without a limit is ignored and all five rows
  // come back. A limit of 0 answers an empty list, and limit 10 with offset 4 leaves only the
  // fifth row, p1.
  const std::vector<Case> cases = {
      {{{"userId", "u"}}, {"p5", "p4", "p3", "p2", "p1"}},
      {{{"userId", "u"}, {"limit", nullptr}, {"offset", nullptr}}, {"p5", "p4", "p3", "p2", "p1"}},
      {{{"userId", "u"}, {"limit", 2}}, {"p5", "p4"}},
      {{{"userId", "u"}, {"limit", 2}, {"offset", 2}}, {"p3", "p2"}},
      {{{"userId", "u"}, {"offset", 2}}, {"p5", "p4", "p3", "p2", "p1"}},
      {{{"userId", "u"}, {"limit", 0}}, {}},
      {{{"userId", "u"}, {"limit", 10}, {"offset", 4}}, {"p1"}},
      {{{"userId", "nobody"}}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.dump());
    auto r = run("get_projects", c.args);
    ASSERT_TRUE(r.ok) << r.error;
    ASSERT_TRUE(r.value.is_array());
    EXPECT_EQ(ids_of(r.value), c.ids);
  }
  // The log shows that only a call with a limit binds limit and offset; calls without a limit use
  // the unpaged query.
  auto log = log_text();
  EXPECT_NE(log.find("Attempting to find all projects for user: u with limit: Some(2), offset: Some(2)"), std::string::npos);
  EXPECT_NE(log.find("Querying with limit: 2 and offset: 2"), std::string::npos);
  EXPECT_NE(log.find("Querying without limit or offset"), std::string::npos);
  EXPECT_NE(log.find("Executing query: SELECT id, user_id, name, description, tags, created_at, updated_at FROM projects "
                     "WHERE user_id = ?1 ORDER BY updated_at DESC LIMIT ?2 OFFSET ?3"),
            std::string::npos);
}

// Each case is answered by the command's argument check, which names the offending argument. None
// reaches the database, as the empty table at the end shows.
TEST_F(ProjectsTest, ArgumentsRefusedBeforeTheHandlerRuns) {
  struct Case {
    std::string command;
    Json args;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"get_projects", {{"limit", 2}}, "invalid args `userId` for command `get_projects`: command get_projects missing required key userId"},
      {"get_projects", {{"userId", "u"}, {"limit", -1}}, "invalid args `limit` for command `get_projects`: invalid value: integer `-1`, expected u64"},
      {"get_projects", {{"userId", "u"}, {"offset", 1.5}}, "invalid args `offset` for command `get_projects`: invalid type: floating point `1.5`, expected u64"},
      {"create_project", {{"request", {{"userId", "u"}}}}, "invalid args `request` for command `create_project`: missing field `name`"},
      {"create_project", {{"request", {{"userId", "u"}, {"name", "n"}, {"tags", {1}}}}}, "invalid args `request` for command `create_project`: invalid type: integer `1`, expected a string for key `tags`"},
      {"update_project", {{"userId", "u"}, {"request", {{"name", "n"}}}}, "invalid args `request` for command `update_project`: missing field `id`"},
      {"delete_project", {{"request", {{"id", "x"}}}}, "invalid args `userId` for command `delete_project`: command delete_project missing required key userId"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.dump());
    auto r = run(c.command, c.args);
    ASSERT_FALSE(r.ok);
    EXPECT_EQ(r.error, c.error);
  }
  EXPECT_EQ(RawDb(db_file()).value("SELECT count(*) FROM projects"), "0");
}

// Every query is scoped by the caller's userId, so another user's row is indistinguishable from a
// missing one.
TEST_F(ProjectsTest, AnotherUsersProjectBehavesAsMissing) {
  put("theirs", "owner", 100, "'[\"t\"]'");
  auto got = run("get_project", {{"userId", "intruder"}, {"id", "theirs"}});
  ASSERT_TRUE(got.ok);
  EXPECT_TRUE(got.value.is_null());

  // The request's own userId of "owner" does not replace the outer one, so the update still looks
  // for the row as the intruder's.
  auto upd = run("update_project", {{"userId", "intruder"}, {"request", {{"id", "theirs"}, {"name", "x"}, {"userId", "owner"}}}});
  ASSERT_FALSE(upd.ok);
  EXPECT_EQ(upd.error, "Project with id 'theirs' not found");

  // The delete affects no row yet still succeeds, logging 0 rows affected.
  auto del = run("delete_project", {{"userId", "intruder"}, {"request", {{"id", "theirs"}}}});
  ASSERT_TRUE(del.ok) << del.error;
  EXPECT_TRUE(del.value.is_null());

  RawDb raw(db_file());
  auto row = raw.rows("SELECT name, tags, updated_at FROM projects WHERE id = 'theirs'");
  ASSERT_EQ(row.size(), 1u);
  EXPECT_EQ(row[0][0], "name theirs");
  EXPECT_EQ(row[0][1], R"(["t"])");
  // The row is untouched, updated_at included.
  EXPECT_EQ(row[0][2], "100");
  EXPECT_NE(log_text().find("Project deletion successful, 0 rows affected"), std::string::npos);
}

TEST_F(ProjectsTest, UpdateRewritesNameDescriptionAndTags) {
  RawDb(db_file()).exec(
      "INSERT INTO projects VALUES ('p', 'u', 'old', 'desc', '[\"a\"]', 10, 20)");
  // Taken before the update so the new updated_at can be checked against it, at one-second
  // resolution.
  auto before = db::current_timestamp();
  // Fields left out of the request are written as NULL, not kept: the old description and tags go,
  // while created_at and user_id stay.
  auto r = run("update_project", {{"userId", "u"}, {"request", {{"id", "p"}, {"name", "new"}}}});
  ASSERT_TRUE(r.ok) << r.error;
  RawDb raw(db_file());
  auto row = raw.rows("SELECT name, description, tags, created_at, updated_at, user_id FROM projects WHERE id = 'p'")[0];
  EXPECT_EQ(row[0], "new");
  EXPECT_EQ(row[1], std::nullopt);
  EXPECT_EQ(row[2], std::nullopt);
  EXPECT_EQ(row[3], "10");
  EXPECT_GE(std::stoll(*row[4]), before);
  EXPECT_EQ(row[5], "u");

  r = run("update_project", {{"userId", "u"}, {"request", {{"id", "p"}, {"name", "n2"}, {"description", "d"}, {"tags", {"x", "y"}}}}});
  ASSERT_TRUE(r.ok) << r.error;
  row = raw.rows("SELECT description, tags FROM projects WHERE id = 'p'")[0];
  EXPECT_EQ(row[0], "d");
  EXPECT_EQ(row[1], R"(["x","y"])");

  // An empty tag list clears the column, as it does at creation.
  r = run("update_project", {{"userId", "u"}, {"request", {{"id", "p"}, {"name", "n3"}, {"tags", Json::array()}}}});
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(raw.value("SELECT tags FROM projects WHERE id = 'p'"), std::nullopt);
}

// The schema's ON DELETE SET NULL holds on the command's own connection.
TEST_F(ProjectsTest, DeletingAProjectReleasesItsItems) {
  ASSERT_TRUE(run("create_project", {{"request", {{"userId", "u"}, {"name", "P"}}}}).ok);
  RawDb raw(db_file());
  std::string id = *raw.value("SELECT id FROM projects");
  raw.exec("INSERT INTO knowledge_items (id, user_id, title, content, content_hash, knowledge_item_type, created_at, "
           "updated_at, project_id) VALUES ('k', 'u', 't', '{}', 'h', 'note', 1, 7, '" + id + "')");
  auto r = run("delete_project", {{"userId", "u"}, {"request", {{"id", id}}}});
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(raw.value("SELECT count(*) FROM projects"), "0");
  // The item survives with project_id NULL and its updated_at still 7, so the release is the
  // schema's action, not a rewrite by the command.
  auto item = raw.rows("SELECT project_id, updated_at FROM knowledge_items WHERE id = 'k'");
  ASSERT_EQ(item.size(), 1u);
  EXPECT_EQ(item[0][0], std::nullopt);
  EXPECT_EQ(item[0][1], "7");
  EXPECT_NE(log_text().find("Project deletion successful, 1 rows affected"), std::string::npos);
}

// One unreadable row fails the whole listing, not just its own entry. Tags must be a JSON array of
// strings, with no trailing text and no numbers.
TEST_F(ProjectsTest, BrokenTagsTextFailsTheRead) {
  put("good", "u", 1, "'[\"a\"]'");
  put("bad", "u", 2, "'[\"a\"] trailing'");
  auto list = run("get_projects", {{"userId", "u"}});
  ASSERT_FALSE(list.ok);
  EXPECT_EQ(list.error, "Failed to convert ProjectModels to Projects");
  auto one = run("get_project", {{"userId", "u"}, {"id", "bad"}});
  ASSERT_FALSE(one.ok);
  EXPECT_EQ(one.error, "Failed to convert ProjectModel to Project");
  // A separate user, so this listing holds only the row with numeric tags.
  put("numbers", "v", 1, "'[1]'");
  EXPECT_EQ(run("get_projects", {{"userId", "v"}}).error, "Failed to convert ProjectModels to Projects");
}

// A failed write answers a fixed text for each command, while the engine's own message appears
// only in the log, under the repository's target.
TEST_F(ProjectsTest, StatementFailuresAnswerTheCommandsText) {
  put("p", "u", 1);
  RawDb raw(db_file());
  // A trigger stands in for any failing write; the engine's text is logged.
  raw.exec("CREATE TRIGGER no_insert BEFORE INSERT ON projects BEGIN SELECT RAISE(ABORT, 'insert refused'); END");
  raw.exec("CREATE TRIGGER no_update BEFORE UPDATE ON projects BEGIN SELECT RAISE(ABORT, 'update refused'); END");
  raw.exec("CREATE TRIGGER no_delete BEFORE DELETE ON projects BEGIN SELECT RAISE(ABORT, 'delete refused'); END");
  EXPECT_EQ(run("create_project", {{"request", {{"userId", "u"}, {"name", "P"}}}}).error, "Failed to insert project into database");
  EXPECT_EQ(run("update_project", {{"userId", "u"}, {"request", {{"id", "p"}, {"name", "x"}}}}).error, "Failed to update project");
  EXPECT_EQ(run("delete_project", {{"userId", "u"}, {"request", {{"id", "p"}}}}).error, "Failed to delete project");
  auto log = log_text();
  for (const char* e : {"insert refused", "update refused", "delete refused"})
    EXPECT_NE(log.find(std::string("[app_lib::db::repositories::projects_repository][ERROR] Raw Sqlite error: ") + e),
              std::string::npos)
        << e;
  raw.exec("DROP TABLE knowledge_items");
  // With the table gone under its name, every read fails. Update answers the lookup's text, so it
  // reads the row before it writes.
  raw.exec("ALTER TABLE projects RENAME TO projects_gone");
  EXPECT_EQ(run("get_projects", {{"userId", "u"}}).error, "Failed to find all projects");
  EXPECT_EQ(run("get_project", {{"userId", "u"}, {"id", "p"}}).error, "Failed to find project by id");
  EXPECT_EQ(run("update_project", {{"userId", "u"}, {"request", {{"id", "p"}, {"name", "x"}}}}).error, "Failed to find project by id");
}

TEST_F(ProjectsTest, NoDatabaseMeansNoRepository) {
  // Clears the initialized path, so every command fails before a repository is made.
  db::testing::reset_db_path();
  const std::vector<std::pair<std::string, Json>> calls = {
      {"create_project", {{"request", {{"userId", "u"}, {"name", "P"}}}}},
      {"get_project", {{"userId", "u"}, {"id", "p"}}},
      {"get_projects", {{"userId", "u"}}},
      {"update_project", {{"userId", "u"}, {"request", {{"id", "p"}, {"name", "x"}}}}},
      {"delete_project", {{"userId", "u"}, {"request", {{"id", "p"}}}}},
  };
  for (const auto& [name, args] : calls) EXPECT_EQ(run(name, args).error, "Failed to initialize project repository") << name;
}

TEST(ProjectModelDebug, MultiLineForm) {
  // The fields are id, user_id, name, description, tags, created_at and updated_at. Quotes,
  // backslashes and the newline are escaped in the output, and the optional fields show as a
  // multi-line Some(...) or as None.
  quillvane::contracts::ProjectModel m{"id-1", "u\"1", "n\\x", std::string("line\nbreak"), std::nullopt, 5, 6};
  EXPECT_EQ(quillvane::contracts::debug_text(m),
            "ProjectModel {\n"
            "    id: \"id-1\",\n"
            "    user_id: \"u\\\"1\",\n"
            "    name: \"n\\\\x\",\n"
            "    description: Some(\n"
            "        \"line\\nbreak\",\n"
            "    ),\n"
            "    tags: None,\n"
            "    created_at: 5,\n"
            "    updated_at: 6,\n"
            "}");
}

}  // namespace
