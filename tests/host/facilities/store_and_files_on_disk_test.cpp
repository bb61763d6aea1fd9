// The store and the file operations against what can really sit on a disk:
// FIFOs, links out of the data directory, and a disk that is full.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include "config/permissions.hpp"
#include "host/credential_store.hpp"
#include "host/facilities.hpp"
#include "host/fs_util.hpp"
#include "host/kv_store.hpp"
#include "host/log.hpp"
#include "support/facility_call.hpp"
#include "support/fake_app.hpp"
#include "support/small_disk.hpp"
#include "support/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
using host::Json;
using qvtest::call_facility;

// The application with its store and file services started, over `root`.
struct Host {
  explicit Host(const fs::path& root) : app(host::AppContext{}, qvtest::dirs_under(root)) {
    fs::create_directories(app.dirs().data);
    auto services = host::make_facility_services(host::FacilityPlatform{}, quillvane::config::default_permission_table());
    services.store->start(app);
    services.fs->start(app);
  }
  const fs::path& data() const { return app.dirs().data; }
  qvtest::FakeApp app;
};

class StoreFiles : public ::testing::Test {
 protected:
  void SetUp() override { host::set_credential_store(host::make_memory_store()); }
  qvtest::TempDir tmp;
  Host host_{tmp.path()};
};

// A store file that is not a regular file is refused at once, and the store
// goes on serving every other file: a FIFO used to hold the load, every store
// call queued behind it, and the sign-in's own store, until something wrote
// into it.
TEST_F(StoreFiles, WhatIsNotARegularFileIsRefusedWithoutHoldingAnyOtherStore) {
  host::log::init(tmp.path() / "log", "test.log");
  const fs::path outside = tmp.path() / "outside.json";
  ASSERT_FALSE(host::fs::write_file_atomic(outside, R"({"secret": "outside"})"));
  ASSERT_EQ(::mkfifo((host_.data() / "pipe.txt").c_str(), 0600), 0);
  fs::create_symlink(outside, host_.data() / "link.json");
  fs::create_symlink(host_.data() / "missing-target.json", host_.data() / "dangling.json");
  fs::create_directories(host_.data() / "folder.json");

  for (const char* name : {"pipe.txt", "link.json", "dangling.json", "folder.json"}) {
    SCOPED_TRACE(name);
    auto r = call_facility(host_.app, "plugin:store|load", {{"path", name}});
    ASSERT_FALSE(r.ok);
    EXPECT_EQ(r.payload, "failed to read " + (host_.data() / name).string() + ": not a regular file");
    EXPECT_EQ(call_facility(host_.app, "plugin:store|get_store", {{"path", name}}).json(), nullptr);
    // The native side's opens are refused the same way.
    EXPECT_THROW(host::open_store(host_.data() / name), std::runtime_error);
    host::log::flush();
    EXPECT_NE(host::fs::read_file(tmp.path() / "log" / "test.log")
                  .value_or("")
                  .find("[host::kv_store][ERROR] Refused the store file " + (host_.data() / name).string() +
                        ": not a regular file\n"),
              std::string::npos);
  }

  // Other stores, before and after, load, change and save as ever.
  auto id = call_facility(host_.app, "plugin:store|load", {{"path", "auth.json"}});
  ASSERT_TRUE(id.ok) << id.payload;
  ASSERT_TRUE(call_facility(host_.app, "plugin:store|set", {{"rid", id.json()}, {"key", "k"}, {"value", 1}}).ok);
  ASSERT_TRUE(call_facility(host_.app, "plugin:store|save", {{"rid", id.json()}}).ok);
  EXPECT_EQ(host::parse_strict(*host::fs::read_file(host_.data() / "auth.json")), (Json{{"k", 1}}));
  auto native = host::open_store(host_.data() / "quillvane-auth.json");
  native->set("pkce_verifier", "v");
  EXPECT_FALSE(native->save());

  // Nothing was read from or written through what was refused.
  EXPECT_TRUE(fs::is_fifo(host_.data() / "pipe.txt"));
  EXPECT_EQ(*host::fs::read_file(outside), R"({"secret": "outside"})");
  EXPECT_TRUE(fs::is_symlink(host_.data() / "link.json"));
  EXPECT_FALSE(fs::exists(host_.data() / "missing-target.json"));
}

// A store that was loaded and then had its file swapped for a link keeps
// what it had on reload, and its next save replaces the link, not its target.
TEST_F(StoreFiles, AFileSwappedForALinkIsNeitherReadNorWrittenThrough) {
  const fs::path outside = tmp.path() / "outside.json";
  ASSERT_FALSE(host::fs::write_file_atomic(outside, R"({"secret": "outside"})"));
  auto id = call_facility(host_.app, "plugin:store|load", {{"path", "settings.json"}}).json();
  ASSERT_TRUE(call_facility(host_.app, "plugin:store|set", {{"rid", id}, {"key", "mine"}, {"value", true}}).ok);
  fs::create_symlink(outside, host_.data() / "settings.json");

  auto reload = call_facility(host_.app, "plugin:store|reload", {{"rid", id}});
  EXPECT_FALSE(reload.ok);
  EXPECT_NE(reload.payload.find("not a regular file"), std::string::npos) << reload.payload;
  EXPECT_EQ(call_facility(host_.app, "plugin:store|entries", {{"rid", id}}).json(), Json::parse(R"([["mine", true]])"));
  ASSERT_TRUE(call_facility(host_.app, "plugin:store|save", {{"rid", id}}).ok);
  EXPECT_FALSE(fs::is_symlink(host_.data() / "settings.json"));
  EXPECT_EQ(*host::fs::read_file(outside), R"({"secret": "outside"})");
}

// A store file that is there but cannot be used (broken JSON, not an object,
// too large, unreadable bytes) used to start empty and be replaced by the
// next save. Now it is kept beside under a name of its own, with an ERROR
// record, before the store starts empty; the save then writes a new file.
TEST_F(StoreFiles, ADamagedStoreFileIsKeptBesideBeforeTheStoreStartsEmpty) {
  host::log::init(tmp.path() / "log", "test.log");
  struct Case {
    std::string name;
    std::string bytes;
    std::string why;
  };
  const std::string big = "{\"k\": \"" + std::string(64 * 1024 * 1024, 'x') + "\"}";
  const std::vector<Case> cases = {
      {"broken JSON", R"({"auth0_access_token": "t",})", "invalid JSON at byte 28"},
      {"not an object", R"(["a", "b"])", "not a JSON object"},
      {"NUL", std::string("{\0}", 3), "invalid JSON at byte 2"},
      {"empty", "", "invalid JSON at byte 1"},
      {"larger than a store may be", big, "the file is larger than 67108864 bytes"},
  };
  for (const auto& c : cases) {
    for (const char* name : {"auth.json", "quillvane-auth.json"}) {
      SCOPED_TRACE(c.name + " in " + name);
      const fs::path dir = tmp.path() / ("case-" + std::to_string(&c - cases.data()));
      fs::create_directories(dir);
      const fs::path path = dir / name;
      ASSERT_FALSE(host::fs::write_file_atomic(path, c.bytes));
      host::log::flush();
      const auto log_before = fs::file_size(tmp.path() / "log" / "test.log");

      auto store = host::open_store(path);
      EXPECT_EQ(store->entries(), Json::object());
      fs::path kept;
      for (const auto& e : fs::directory_iterator(dir))
        if (e.path().filename().string().starts_with(std::string(name) + ".damaged-")) kept = e.path();
      ASSERT_FALSE(kept.empty());
      host::log::flush();
      auto log = host::fs::read_file(tmp.path() / "log" / "test.log").value_or("").substr(log_before);
      EXPECT_NE(log.find("[host::kv_store][ERROR] Kept the damaged file " + path.string() + " as " + kept.string() +
                         " (" + c.why + ")\n"),
                std::string::npos)
          << log.substr(0, 2000);

      store->set("k", "v");
      ASSERT_FALSE(store->save());
      EXPECT_EQ(host::parse_strict(*host::fs::read_file(path)), (Json{{"k", "v"}}));
      EXPECT_TRUE(host::fs::read_file(kept) == c.bytes);
    }
  }
}

// A NUL would cut the name short in every system call: it is refused in the
// words of an argument error, never answered with the part before the NUL.
TEST_F(StoreFiles, AStoreNameWithANulIsAnArgumentError) {
  const std::string name("s\0.json", 7);
  for (const char* op : {"plugin:store|load", "plugin:store|get_store"}) {
    auto r = call_facility(host_.app, op, {{"path", name}});
    EXPECT_FALSE(r.ok) << op;
    EXPECT_EQ(r.payload, std::string("invalid args `path` for command `") + op +
                             "`: a path must not contain a NUL character");
  }
  EXPECT_FALSE(fs::exists(host_.data() / "s"));
}

// Every write goes through a temporary file beside its target, and that
// name is short whatever the target is called: a legal name of 255 bytes is
// written (it used to be refused with "File name too long", the temporary
// name being longer than the target's), and nothing is left beside it.
TEST_F(StoreFiles, NamesOfTheLongestLegalLengthAreWritten) {
  const std::string longest = std::string(250, 'n') + ".json";
  ASSERT_EQ(longest.size(), 255u);
  const auto target = host_.data() / longest;
  struct Case {
    const char* what;
    std::function<std::optional<std::string>()> write;  // the error, if any
    std::string expected;                                // the file afterwards
  };
  auto facility = [&](const char* op, Json args) {
    return [&, op, args]() -> std::optional<std::string> {
      auto r = call_facility(host_.app, op, args);
      return r.ok ? std::nullopt : std::optional<std::string>(r.payload);
    };
  };
  const std::vector<Case> cases = {
      {"write_file_atomic", [&] { return host::fs::write_file_atomic(target, "atomic"); }, "atomic"},
      {"replace_regular_file", [&] { return host::fs::replace_regular_file(target, "replaced"); }, "replaced"},
      {"the page's text write", facility("plugin:fs|write_text_file", {{"path", target.string()}, {"contents", "text"}}),
       "text"},
      {"the page's binary write", facility("plugin:fs|write_file", {{"path", target.string()}, {"contents", "Ynl0ZXM="}}),
       "bytes"},
      {"a store's save",
       [&]() -> std::optional<std::string> {
         auto id = call_facility(host_.app, "plugin:store|load", {{"path", longest}});
         if (!id.ok) return id.payload;
         call_facility(host_.app, "plugin:store|set", {{"rid", id.json()}, {"key", "k"}, {"value", 1}});
         auto saved = call_facility(host_.app, "plugin:store|save", {{"rid", id.json()}});
         return saved.ok ? std::nullopt : std::optional<std::string>(saved.payload);
       },
       "{\n  \"k\": 1\n}"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(target);
    EXPECT_EQ(c.write(), std::nullopt);
    EXPECT_EQ(host::fs::read_file(target), c.expected);
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(host_.data())) names.push_back(e.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{longest});
  }
  // One byte more is past what the file system takes: the system says so.
  auto too_long = host::fs::write_file_atomic(host_.data() / ("x" + longest), "x");
  EXPECT_EQ(too_long, std::optional<std::string>("File name too long"));
}

// On a full disk a write fails and the old file stays whole: the new text
// goes to a file of its own beside the old one and replaces it only once it
// is all on the disk. It used to keep the first 4,096 bytes of the new text
// in place of the old content.
TEST(FileWritesOnAFullDisk, AFailedWriteLeavesTheOldFileWhole) {
  if (auto why = qvtest::small_disk_unavailable()) GTEST_SKIP() << *why;
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(qvtest::run_on_small_disk(1 << 20, [](const fs::path& disk) {
    Host h(disk);
    const std::string old_text(100 * 1024, 'o');
    const auto file = (h.data() / "design.excalidraw").string();
    ASSERT_TRUE(call_facility(h.app, "plugin:fs|write_text_file", {{"path", file}, {"contents", old_text}}).ok);
    ::chmod(file.c_str(), 0640);
    qvtest::fill_disk(disk / "filler");

    struct Case {
      const char* op;
      std::string contents;
    } cases[] = {
        {"plugin:fs|write_text_file", std::string(300 * 1024, 'n')},
        {"plugin:fs|write_file", std::string(400 * 1024, 'A')},  // base64 of 300 KiB
        {"plugin:fs|write_text_file", "small"},  // even a few bytes find no room
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(c.op);
      auto r = call_facility(h.app, c.op, {{"path", file}, {"contents", c.contents}});
      EXPECT_FALSE(r.ok);
      EXPECT_EQ(r.payload, "failed to write " + file + ": No space left on device");
      EXPECT_EQ(host::fs::read_file(file), old_text);
    }
    // Nothing is left beside it.
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(h.data())) names.push_back(e.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"design.excalidraw"});

    // With room again, the write replaces the file whole and keeps its mode.
    fs::remove(disk / "filler");
    auto r = call_facility(h.app, "plugin:fs|write_text_file", {{"path", file}, {"contents", "new"}});
    ASSERT_TRUE(r.ok) << r.payload;
    EXPECT_EQ(host::fs::read_file(file), "new");
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
  }), testing::ExitedWithCode(0), "");
}

}  // namespace
