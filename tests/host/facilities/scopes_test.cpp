#include "host/scopes.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <functional>

#include "config/permissions.hpp"
#include "host/log.hpp"
#include "support/fake_app.hpp"
#include "support/files.hpp"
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

// The scope file is read at start on the main thread. What cannot be used
// there is kept beside with an ERROR record and grants nothing; a FIFO used
// to hold the start for ever and a link to /dev/zero to read without end.
// The next pick writes a new file and leaves the kept one as it was.
TEST_F(Scopes, AnUnusableScopeFileIsKeptBesideAndTheNextPickWritesANewOne) {
  host::log::init(tmp.path() / "log", "test.log");
  const auto file = host::FileScopes::persisted_scope_file(dirs);
  const fs::path outside = tmp.path() / "outside.json";
  const std::string valid = R"({"entries": [{"path": ")" + home.string() + R"(", "pattern": "**"}]})";
  struct Case {
    std::string name;
    std::function<void()> make;
    std::string why;
  };
  auto write = [&](std::string bytes) { return [&, bytes] { std::ofstream(file, std::ios::binary) << bytes; }; };
  const std::vector<Case> cases = {
      {"broken JSON", write("{not json"), "not a valid scope file"},
      {"entries missing", write(R"({"paths": []})"), "not a valid scope file"},
      {"truncated", write(valid.substr(0, valid.size() / 2)), "not a valid scope file"},
      {"too large",
       [&] {
         std::ofstream(file) << valid;
         fs::resize_file(file, 16 * 1024 * 1024 + 1);
       },
       "the file is larger than 16777216 bytes"},
      {"FIFO", [&] { ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0); }, "not a regular file"},
      {"link to /dev/zero", [&] { fs::create_symlink("/dev/zero", file); }, "not a regular file"},
      {"link to a FIFO",
       [&] {
         ASSERT_EQ(::mkfifo(outside.c_str(), 0600), 0);
         fs::create_symlink(outside, file);
       },
       "not a regular file"},
      {"dangling link", [&] { fs::create_symlink(outside, file); }, "not a regular file"},
      // Read through, and kept aside as the link: the file it leads to stays.
      {"link out of the folder to a broken file",
       [&] {
         std::ofstream(outside) << "{not json";
         fs::create_symlink(outside, file);
       },
       "not a valid scope file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(outside);
    fs::remove_all(file.parent_path());
    fs::create_directories(file.parent_path());
    c.make();
    auto s = make();
    auto err = s.load();
    ASSERT_NE(err, std::nullopt);
    EXPECT_FALSE(ok(s, home / "x"));
    EXPECT_FALSE(fs::exists(fs::symlink_status(file)));
    fs::path kept;
    for (const auto& e : fs::directory_iterator(file.parent_path())) kept = e.path();
    ASSERT_FALSE(kept.empty());
    EXPECT_TRUE(kept.filename().string().starts_with("persisted-scope.json.damaged-")) << kept;
    host::log::flush();
    auto log = qvtest::read_text(tmp.path() / "log" / "test.log");
    EXPECT_NE(log.find("[host::facilities::persisted_scope][ERROR] Kept the damaged file " + file.string() + " as " +
                       kept.string() + " (" + c.why + ")\n"),
              std::string::npos)
        << log;

    EXPECT_EQ(s.allow_file(home / "picked.txt"), std::nullopt);
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(file)));
    EXPECT_TRUE(fs::exists(fs::symlink_status(kept)));
    if (c.name.starts_with("link out of the folder")) {
      EXPECT_EQ(qvtest::read_text(outside), "{not json");
    } else if (c.name == "link to a FIFO") {
      EXPECT_TRUE(fs::is_fifo(outside));
    } else if (c.name == "dangling link") {
      EXPECT_FALSE(fs::exists(fs::symlink_status(outside)));
    }
  }
}

// The scope file kept in a dotfiles folder and linked into place, however
// the link is written: start grants what the file holds, a pick writes the
// new list to the file the link leads to (0600, through a temporary name
// beside it) and the link stays; the next start grants both. That file is as
// far out of the interface's reach as the scope file's own folder, even
// under a picked folder that holds it.
TEST_F(Scopes, ALinkedScopeFileIsReadAndPicksAreSavedThroughIt) {
  host::log::init(tmp.path() / "log", "test.log");
  const auto file = host::FileScopes::persisted_scope_file(dirs);
  const fs::path dotfiles = tmp.path() / "dotfiles";
  const fs::path real = dotfiles / "persisted-scope.json";
  struct Case {
    std::string name;
    fs::path link;
  };
  const std::vector<Case> cases = {
      {"absolute link", real},
      {"relative link", fs::relative(real, file.parent_path())},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(file.parent_path());
    fs::remove_all(dotfiles);
    fs::create_directories(file.parent_path());
    fs::create_directories(dotfiles);
    std::ofstream(real) << R"({"entries": [{"path": ")" + (home / "Projects").string() + R"(", "pattern": "*"}]})";
    fs::create_symlink(c.link, file);
    {
      auto s = make();
      EXPECT_EQ(s.load(), std::nullopt);
      EXPECT_TRUE(ok(s, home / "Projects" / "a.txt"));
      EXPECT_EQ(s.allow_file(home / "picked.txt"), std::nullopt);
      EXPECT_TRUE(fs::is_symlink(file));
      EXPECT_EQ(fs::read_symlink(file), c.link);
      struct stat st {};
      ASSERT_EQ(::stat(real.c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 07777, 0600u);
      std::vector<fs::path> beside;
      for (const auto& e : fs::directory_iterator(dotfiles)) beside.push_back(e.path().filename());
      EXPECT_EQ(beside, std::vector<fs::path>{"persisted-scope.json"});

      EXPECT_EQ(s.allow_directory(tmp.path(), true), std::nullopt);
      EXPECT_TRUE(ok(s, dotfiles / "other.json"));
      EXPECT_FALSE(ok(s, real));
      EXPECT_FALSE(ok(s, file));
    }
    auto s = make();
    EXPECT_EQ(s.load(), std::nullopt);
    EXPECT_TRUE(ok(s, home / "Projects" / "a.txt"));
    EXPECT_TRUE(ok(s, home / "picked.txt"));
    EXPECT_FALSE(ok(s, real));
  }
  host::log::flush();
  EXPECT_EQ(qvtest::read_text(tmp.path() / "log" / "test.log").find("ERROR"), std::string::npos);
}

}  // namespace
