// Projects as the page reaches them: through the command table of the real
// program, on the database it created at start-up.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/webdriver.hpp"
#include "support/window_suite.hpp"

namespace {

using nlohmann::json;

class ProjectsWindow : public qvtest::WindowSuite<ProjectsWindow> {};

TEST_F(ProjectsWindow, CreateListRenameDelete) {
  const std::string user = "auth0|e2e-user";

  // The first start created the database in the private data folder.
  if (const char* data = std::getenv("XDG_DATA_HOME")) {
    EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::path(data) / "com.quillvane.app" / "quillvane.sqlite"));
  }

  json created = d().invoke("create_project", {{"request", {{"userId", user}, {"name", "Notes"}, {"tags", {"a", "b"}}}}});
  ASSERT_TRUE(created.contains("ok")) << created.dump();
  EXPECT_TRUE(created["ok"].is_null());

  json listed = d().invoke("get_projects", {{"userId", user}});
  ASSERT_TRUE(listed.contains("ok")) << listed.dump();
  ASSERT_EQ(listed["ok"].size(), 1u) << listed.dump();
  json project = listed["ok"][0];
  EXPECT_EQ(project["name"], "Notes");
  EXPECT_EQ(project["userId"], user);
  EXPECT_EQ(project["tags"], json::array({"a", "b"}));
  std::string id = project["id"].get<std::string>();

  json renamed = d().invoke("update_project", {{"userId", user}, {"request", {{"id", id}, {"name", "Renamed"}}}});
  ASSERT_TRUE(renamed.contains("ok")) << renamed.dump();
  json got = d().invoke("get_project", {{"userId", user}, {"id", id}});
  ASSERT_TRUE(got.contains("ok")) << got.dump();
  EXPECT_EQ(got["ok"]["name"], "Renamed");
  EXPECT_TRUE(got["ok"]["tags"].is_null());

  // Another user's request reaches nothing.
  json foreign = d().invoke("update_project", {{"userId", "someone-else"}, {"request", {{"id", id}, {"name", "x"}}}});
  EXPECT_EQ(foreign.value("error", ""), "Project with id '" + id + "' not found") << foreign.dump();
  EXPECT_EQ(foreign.value("type", ""), "string");

  json deleted = d().invoke("delete_project", {{"userId", user}, {"request", {{"id", id}}}});
  ASSERT_TRUE(deleted.contains("ok")) << deleted.dump();
  json after = d().invoke("get_projects", {{"userId", user}});
  EXPECT_EQ(after["ok"], json::array()) << after.dump();

  // A refused argument comes back as the host's text, before any database work.
  json bad = d().invoke("get_projects", {{"userId", user}, {"limit", -1}});
  EXPECT_EQ(bad.value("error", ""),
            "invalid args `limit` for command `get_projects`: invalid value: integer `-1`, expected u64")
      << bad.dump();
}

}  // namespace
