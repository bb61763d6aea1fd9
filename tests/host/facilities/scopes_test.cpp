#include "host/scopes.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "config/permissions.hpp"
#include "support/fake_app.hpp"
#include "support/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;

class Scopes : public ::testing::Test {
 protected:
  void SetUp() override {
    dirs = qvtest::dirs_under(tmp.path());
    for (const auto& d : {dirs.data, dirs.config, dirs.cache, dirs.log}) fs::create_directories(d);
    home = tmp.path() / "home";
    fs::create_directories(home / "Documents");
  }
  host::FileScopes make() {
    return host::FileScopes(dirs, quillvane::config::default_permission_table(), host::FileScopes::persisted_scope_file(dirs));
  }
  bool ok(const host::FileScopes& s, const fs::path& p, const char* op = "plugin:fs|write_text_file") {
    return std::holds_alternative<fs::path>(s.resolve(op, p.string()));
  }
  qvtest::TempDir tmp;
  host::AppDirs dirs;
  fs::path home;
};

TEST_F(Scopes, ApplicationDirectoriesPassEverythingElseFails) {
  auto s = make();
  EXPECT_TRUE(ok(s, dirs.data / "notes.txt"));
  EXPECT_TRUE(ok(s, dirs.data / "deep" / "below" / "x.json"));
  EXPECT_TRUE(ok(s, dirs.data));
  EXPECT_TRUE(ok(s, dirs.config / "a.json"));
  EXPECT_TRUE(ok(s, dirs.cache / "c"));
  EXPECT_TRUE(ok(s, dirs.log / "Quillvane.log"));
  EXPECT_TRUE(ok(s, dirs.data / "sub" / ".." / "inside.txt"));

  EXPECT_FALSE(ok(s, home / "Documents" / "x.txt"));
  EXPECT_FALSE(ok(s, dirs.data.parent_path() / "other-app" / "x"));
  EXPECT_FALSE(ok(s, fs::path(dirs.data.string() + "-evil") / "x"));  // a prefix of the name is not the folder
  EXPECT_FALSE(ok(s, dirs.data / ".." / ".." / "home" / "x.txt"));
  EXPECT_FALSE(ok(s, dirs.data / "missing" / ".." / ".." / ".." / "home" / "x.txt"));
  EXPECT_FALSE(ok(s, fs::path("relative.txt")));
  EXPECT_FALSE(ok(s, fs::path("")));
}

TEST_F(Scopes, SymbolicLinksLeadingOutAreRefused) {
  auto s = make();
  fs::create_directory_symlink(home, dirs.data / "escape");
  fs::create_symlink(home / "Documents" / "secret.txt", dirs.data / "link.txt");
  fs::create_directories(dirs.data / "real");
  fs::create_directory_symlink(dirs.data / "real", dirs.data / "alias");
  EXPECT_FALSE(ok(s, dirs.data / "escape" / "x.txt"));
  EXPECT_FALSE(ok(s, dirs.data / "link.txt"));  // a dangling link out, too
  EXPECT_TRUE(ok(s, dirs.data / "alias" / "x.txt"));
  auto r = s.resolve("plugin:fs|write_text_file", (dirs.data / "alias" / "x.txt").string());
  EXPECT_EQ(std::get<fs::path>(r), fs::canonical(dirs.data) / "real" / "x.txt");
}

TEST_F(Scopes, PickedPathsPassAndSurviveARestart) {
  auto picked_file = home / "Documents" / "drawing.excalidraw";
  auto picked_dir = home / "Projects";
  auto picked_tree = home / "Tree";
  {
    auto s = make();
    EXPECT_FALSE(ok(s, picked_file));
    EXPECT_EQ(s.allow_file(picked_file), std::nullopt);
    EXPECT_EQ(s.allow_directory(picked_dir, false), std::nullopt);
    EXPECT_EQ(s.allow_directory(picked_tree, true), std::nullopt);
    EXPECT_TRUE(ok(s, picked_file));
  }
  auto s = make();
  EXPECT_FALSE(ok(s, picked_file)) << "nothing is known before the persisted scopes are loaded";
  EXPECT_EQ(s.load(), std::nullopt);
  EXPECT_TRUE(ok(s, picked_file));
  EXPECT_FALSE(ok(s, home / "Documents" / "other.txt"));  // a picked file is itself only
  EXPECT_TRUE(ok(s, picked_dir / "a.txt"));
  EXPECT_FALSE(ok(s, picked_dir / "sub" / "a.txt"));  // a non-recursive folder: direct entries only
  EXPECT_TRUE(ok(s, picked_tree / "sub" / "deeper" / "a.txt"));
  EXPECT_FALSE(ok(s, picked_tree / ".." / "elsewhere.txt"));
}

TEST_F(Scopes, PersistedScopeFileIsOutsideEveryScopeEvenUnderAPickedFolder) {
  auto s = make();
  auto file = host::FileScopes::persisted_scope_file(dirs);
  for (const auto& d : {dirs.data, dirs.config, dirs.cache, dirs.log, dirs.local_data})
    EXPECT_FALSE(file.string().starts_with(d.string() + "/")) << file << " under " << d;
  EXPECT_FALSE(ok(s, file));
  // Even a recursively picked folder that holds it does not reach it.
  EXPECT_EQ(s.allow_directory(tmp.path(), true), std::nullopt);
  EXPECT_TRUE(ok(s, home / "anything.txt"));
  EXPECT_FALSE(ok(s, file));
  EXPECT_FALSE(ok(s, file.parent_path() / "other.json"));
  // Nor does a link to it from inside the data directory.
  fs::create_symlink(file, dirs.data / "scopes.json");
  EXPECT_FALSE(ok(s, dirs.data / "scopes.json"));
}

TEST_F(Scopes, ABrokenPersistedFileGrantsNothing) {
  auto file = host::FileScopes::persisted_scope_file(dirs);
  fs::create_directories(file.parent_path());
  {
    std::ofstream(file) << "{not json";
  }
  auto s = make();
  EXPECT_NE(s.load(), std::nullopt);
  EXPECT_FALSE(ok(s, home / "x"));
}

}  // namespace
