// The program's own files as they are read at start (settings, stores, the
// persisted scopes): only a regular file of a bounded size is read, directly
// or through a link to it, and whatever else sits there is moved aside under
// a name of its own, never replacing anything, with one ERROR record naming
// both paths.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <fstream>
#include <future>
#include <set>
#include <thread>

#include "host/fs_util.hpp"
#include "host/log.hpp"
#include "support/files.hpp"
#include "support/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using host::fs::RegularRead;

// The names in `dir`.
std::set<std::string> names_in(const fs::path& dir) {
  std::set<std::string> out;
  for (const auto& e : fs::directory_iterator(dir)) out.insert(e.path().filename().string());
  return out;
}

// "<name>.damaged-YYYYMMDDTHHMMSSZ", optionally followed by "-<n>".
bool is_kept_name(const std::string& kept, const std::string& name) {
  const std::string prefix = name + ".damaged-";
  if (!kept.starts_with(prefix)) return false;
  std::string stamp = kept.substr(prefix.size());
  if (stamp.size() < 16 || stamp[8] != 'T' || stamp[15] != 'Z') return false;
  for (int i : {0, 1, 2, 3, 4, 5, 6, 7, 9, 10, 11, 12, 13, 14})
    if (!std::isdigit(static_cast<unsigned char>(stamp[i]))) return false;
  return stamp.size() == 16 || (stamp[16] == '-' && stamp.size() > 17);
}

std::string stamp_of(std::time_t t) {
  std::tm utc{};
  ::gmtime_r(&t, &utc);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y%m%dT%H%M%SZ", &utc);
  return buf;
}

// Runs `read` on a thread of its own; a read that waits on a FIFO is freed
// by opening the FIFO's other end, so a fault fails the test instead of
// hanging it.
RegularRead read_without_hanging(const std::function<RegularRead()>& read, const fs::path& path) {
  auto done = std::async(std::launch::async, read);
  if (done.wait_for(10s) != std::future_status::ready) {
    ADD_FAILURE() << "reading " << path << " did not end";
    int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK);
    if (fd >= 0) ::close(fd);
  }
  return done.get();
}

class OwnFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = tmp.path() / "data";
    fs::create_directories(dir);
    host::log::init(tmp.path() / "log", "test.log");
  }
  std::string log_text() const {
    host::log::flush();
    return qvtest::read_text(tmp.path() / "log" / "test.log");
  }
  qvtest::TempDir tmp;
  fs::path dir;
};

TEST_F(OwnFiles, KeepingAsideNeverReplacesAnEarlierKeptCopy) {
  const fs::path file = dir / "preferences.json";
  // Every name of this second and the next few is taken already.
  const auto now = std::time(nullptr);
  for (int s = 0; s < 5; ++s) std::ofstream(dir / ("preferences.json.damaged-" + stamp_of(now + s))) << "earlier";

  std::set<std::string> kept;
  for (int round = 0; round < 3; ++round) {
    std::ofstream(file) << "round " << round;
    auto r = host::fs::keep_aside(file);
    ASSERT_TRUE(std::holds_alternative<fs::path>(r)) << std::get<std::string>(r);
    const auto& to = std::get<fs::path>(r);
    EXPECT_EQ(to.parent_path(), dir);
    EXPECT_TRUE(is_kept_name(to.filename().string(), "preferences.json")) << to;
    EXPECT_FALSE(fs::exists(file));
    EXPECT_EQ(qvtest::read_text(to), "round " + std::to_string(round));
    kept.insert(to.filename().string());
  }
  EXPECT_EQ(kept.size(), 3u);
  for (int s = 0; s < 5; ++s)
    EXPECT_EQ(qvtest::read_text(dir / ("preferences.json.damaged-" + stamp_of(now + s))), "earlier");

  // Nothing there: nothing to keep, and it says so.
  auto missing = host::fs::keep_aside(dir / "absent.json");
  ASSERT_TRUE(std::holds_alternative<std::string>(missing));
  EXPECT_EQ(std::get<std::string>(missing), "No such file or directory");
}

TEST_F(OwnFiles, ReadsOfARegularFileAreBoundedInSize) {
  const fs::path file = dir / "s.json";
  std::ofstream(file) << std::string(100, 'x');
  EXPECT_EQ(host::fs::read_regular_file(file, 100).status, RegularRead::Status::ok);
  EXPECT_EQ(host::fs::read_regular_file(file, 100).content.size(), 100u);
  auto over = host::fs::read_regular_file(file, 99);
  EXPECT_EQ(over.status, RegularRead::Status::failed);
  EXPECT_EQ(over.error, "the file is larger than 99 bytes");
  EXPECT_TRUE(over.content.empty());
}

// Each kind of thing that can sit where the program's file belongs: the read
// ends at once, reads nothing, and the thing itself is moved aside whole (a
// link as the link: what it points to is never touched).
TEST_F(OwnFiles, WhatCannotBeReadIsMovedAsideWithAnErrorRecord) {
  const fs::path outside = tmp.path() / "outside.json";
  std::ofstream(outside) << R"({"mine": true})";
  const fs::path outside_fifo = tmp.path() / "outside.fifo";
  ASSERT_EQ(::mkfifo(outside_fifo.c_str(), 0600), 0);
  const fs::path outside_large = tmp.path() / "outside-large.json";
  std::ofstream(outside_large) << "x";
  fs::resize_file(outside_large, 4096 + 1);
  struct Case {
    std::string name;
    std::function<void(const fs::path&)> make;
    std::string why;
    std::function<void(const fs::path&)> check_kept;
  };
  const std::vector<Case> cases = {
      {"fifo", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }, "not a regular file",
       [](const fs::path& k) { EXPECT_TRUE(fs::is_fifo(fs::symlink_status(k))); }},
      {"link to /dev/zero", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); }, "not a regular file",
       [](const fs::path& k) { EXPECT_EQ(fs::read_symlink(k), "/dev/zero"); }},
      {"link to a FIFO", [&](const fs::path& p) { fs::create_symlink(outside_fifo, p); }, "not a regular file",
       [&](const fs::path& k) { EXPECT_EQ(fs::read_symlink(k), outside_fifo); }},
      {"link to a file over the limit", [&](const fs::path& p) { fs::create_symlink(outside_large, p); },
       "the file is larger than 4096 bytes", [&](const fs::path& k) { EXPECT_EQ(fs::read_symlink(k), outside_large); }},
      {"link to a folder", [&](const fs::path& p) { fs::create_directory_symlink(tmp.path(), p); },
       "not a regular file", [&](const fs::path& k) { EXPECT_EQ(fs::read_symlink(k), tmp.path()); }},
      {"link to itself", [&](const fs::path& p) { fs::create_symlink(p.filename(), p); }, "not a regular file",
       [&](const fs::path& k) { EXPECT_TRUE(fs::is_symlink(k)); }},
      {"dangling link", [&](const fs::path& p) { fs::create_symlink(dir / "nowhere", p); }, "not a regular file",
       [&](const fs::path& k) { EXPECT_TRUE(fs::is_symlink(k)); }},
      {"folder", [](const fs::path& p) { fs::create_directories(p / "inside"); }, "not a regular file",
       [](const fs::path& k) { EXPECT_TRUE(fs::is_directory(k / "inside")); }},
      {"file over the limit",
       [](const fs::path& p) {
         std::ofstream(p) << "x";
         fs::resize_file(p, 4096 + 1);
       },
       "the file is larger than 4096 bytes", [](const fs::path& k) { EXPECT_EQ(fs::file_size(k), 4097u); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path file = dir / "own.json";
    c.make(file);
    auto log_before = log_text().size();
    auto read = read_without_hanging([&] { return host::fs::read_own_file("test::own", file, 4096); }, file);
    EXPECT_NE(read.status, RegularRead::Status::ok);
    EXPECT_EQ(read.error, c.why);
    EXPECT_TRUE(read.content.empty());
    EXPECT_FALSE(fs::exists(fs::symlink_status(file)));

    auto names = names_in(dir);
    ASSERT_EQ(names.size(), 1u);
    const fs::path kept = dir / *names.begin();
    EXPECT_TRUE(is_kept_name(kept.filename().string(), "own.json")) << kept;
    c.check_kept(kept);
    auto log = log_text().substr(log_before);
    EXPECT_NE(log.find("[test::own][ERROR] Kept the damaged file " + file.string() + " as " + kept.string() + " (" +
                       c.why + ")\n"),
              std::string::npos)
        << log;
    fs::remove_all(kept);
  }
  EXPECT_EQ(qvtest::read_text(outside), R"({"mine": true})");
  EXPECT_TRUE(fs::is_fifo(outside_fifo));
  EXPECT_EQ(fs::file_size(outside_large), 4097u);
}

// A missing file is not damaged and a readable one is simply read: neither
// is moved, and neither makes a record. A link that leads to a regular file
// (a file kept in a dotfiles folder) is read the same way.
TEST_F(OwnFiles, MissingAndReadableFilesAreLeftWhereTheyAre) {
  auto missing = host::fs::read_own_file("test::own", dir / "absent.json", 4096);
  EXPECT_EQ(missing.status, RegularRead::Status::missing);
  std::ofstream(dir / "good.json") << "{}";
  auto good = host::fs::read_own_file("test::own", dir / "good.json", 4096);
  EXPECT_EQ(good.status, RegularRead::Status::ok);
  EXPECT_EQ(good.content, "{}");

  const fs::path dotfiles = tmp.path() / "dotfiles";
  fs::create_directories(dotfiles / "more");
  std::ofstream(dotfiles / "mine.json") << R"({"mine": true})";
  fs::create_symlink(dotfiles / "mine.json", dir / "absolute.json");
  fs::create_symlink(fs::path("..") / "dotfiles" / "mine.json", dir / "relative.json");
  fs::create_symlink(fs::path("..") / "mine.json", dotfiles / "more" / "mine.json");
  fs::create_symlink(dotfiles / "more" / "mine.json", dir / "chain.json");
  for (const char* name : {"absolute.json", "relative.json", "chain.json"}) {
    SCOPED_TRACE(name);
    auto read = host::fs::read_own_file("test::own", dir / name, 4096);
    EXPECT_EQ(read.status, RegularRead::Status::ok);
    EXPECT_EQ(read.content, R"({"mine": true})");
    auto linked = host::fs::linked_regular_file(dir / name);
    ASSERT_TRUE(linked);
    EXPECT_TRUE(fs::equivalent(*linked, dotfiles / "mine.json")) << *linked;
  }
  EXPECT_EQ(names_in(dir), (std::set<std::string>{"good.json", "absolute.json", "relative.json", "chain.json"}));
  EXPECT_EQ(log_text().find("ERROR"), std::string::npos);

  // What keeps its old rule (the key-value store files) still refuses a link.
  EXPECT_EQ(host::fs::read_regular_file(dir / "absolute.json", 4096).status, RegularRead::Status::not_regular);
}

// When it cannot be moved, the record says so and why.
TEST_F(OwnFiles, AFileThatCannotBeMovedIsSaidSo) {
  const fs::path file = dir / "missing-folder" / "x.json";
  host::fs::keep_damaged_file("test::own", file, "not a regular file");
  auto log = log_text();
  EXPECT_NE(log.find("[test::own][ERROR] Could not keep the damaged file " + file.string() +
                     " aside (not a regular file): No such file or directory\n"),
            std::string::npos)
      << log;
}

// The program's own folders are made private from the start; folders above
// them get the usual mode, and folders that exist are left as they are.
TEST_F(OwnFiles, OwnFoldersAreMadePrivateWhenTheyAreMade) {
  qvtest::ScopedUmask mask(022);
  const auto mode = [](const fs::path& p) { return fs::status(p).permissions() & fs::perms::mask; };
  const auto usual = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                     fs::perms::others_read | fs::perms::others_exec;
  const fs::path home = tmp.path() / "home", own = home / ".local" / "share" / "app";

  EXPECT_FALSE(host::fs::create_private_directories(own, own / "files" / "documents"));
  EXPECT_EQ(mode(home / ".local"), usual);
  EXPECT_EQ(mode(home / ".local" / "share"), usual);
  for (const auto& p : {own, own / "files", own / "files" / "documents"}) EXPECT_EQ(mode(p), fs::perms::owner_all) << p;

  // Made again, with one of them opened by hand: nothing changes.
  fs::permissions(own / "files", usual);
  EXPECT_FALSE(host::fs::create_private_directories(own / "", own / "files" / "images"));
  EXPECT_EQ(mode(own / "files"), usual);
  EXPECT_EQ(mode(own / "files" / "images"), fs::perms::owner_all);

  // A file in the way, and a folder outside `own`, are refused.
  { std::ofstream(own / "plain") << "x"; }
  EXPECT_TRUE(host::fs::create_private_directories(own, own / "plain" / "below"));
  EXPECT_TRUE(host::fs::create_private_directories(own, home / "elsewhere"));
  EXPECT_FALSE(fs::exists(home / "elsewhere"));
}

}  // namespace
