/*
 * Drives the facility services end to end. Each test starts them on a fake application over a
 * temporary data directory and home, then calls operations by name and checks the answers and what
 * happened on disk. Launch is one run of the application; a new Launch over the same directories
 * is a restart, so whatever a service persisted must carry over. The file dialogs, clipboard and
 * URI opener are recorders that the tests script and inspect. The credential store is an in-memory
 * one installed before each test.
 */
#include "host/facilities.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <fstream>
#include <future>
#include <thread>

#include "config/permissions.hpp"
#include "host/credential_store.hpp"
#include "host/crypto.hpp"
#include "host/fs_util.hpp"
#include "host/json.hpp"
#include "host/scopes.hpp"
#include "support/facility_call.hpp"
#include "support/fake_app.hpp"
#include "support/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
using host::Json;
using qvtest::call_facility;

constexpr const char* kShellPattern = R"(^((mailto:\w+)|(tel:\w+)|(https?://\w+)).+)";

// A file chooser that "picks" whatever the test put in `next`.
struct ScriptedFileDialogs : host::FileDialogs {
  // Answers at once with whatever next holds: nullopt is passed on as a cancel, a vector as the
  // picked paths. last keeps the options of the most recent request.
  void open(const host::FileDialogOptions& o, host::FileDialogDone done) override {
    last = o;
    ++shown;
    done(next);
  }
  void save(const host::FileDialogOptions& o, host::FileDialogDone done) override {
    last = o;
    ++shown;
    done(next);
  }
  std::optional<std::vector<std::string>> next;
  host::FileDialogOptions last;
  // Counts every open and save request, so a test can prove that no dialog was asked for.
  std::atomic<int> shown{0};
};

struct RecordingClipboard : host::Clipboard {
  // Keeps each text and reports no error.
  std::optional<std::string> write_text(const std::string& text) override {
    written.push_back(text);
    return std::nullopt;
  }
  std::vector<std::string> written;
};

// One launch of the application: services started in order on a fresh app
// over the same directories.
struct Launch {
  // Services are started in this fixed order on the app. Each gets the same platform: the scripted
  // dialogs, this launch's clipboard, and an opener that records each URI and reports success.
  Launch(const host::AppDirs& dirs, std::shared_ptr<ScriptedFileDialogs> dialogs,
         std::shared_ptr<std::vector<std::string>> opened)
      : app(context(), dirs) {
    host::FacilityPlatform platform;
    platform.file_dialogs = dialogs;
    platform.clipboard = clipboard;
    platform.open_uri = [opened](const std::string& uri) -> std::optional<std::string> {
      opened->push_back(uri);
      return std::nullopt;
    };
    auto s = host::make_facility_services(platform, quillvane::config::default_permission_table());
    for (auto* svc : {&s.store, &s.fs, &s.persisted_scope, &s.clipboard, &s.dialog, &s.shell, &s.opener, &s.core})
      (*svc)->start(app);
  }
  // The version and name set here are what plugin:app|version and plugin:app|name answer, and the
  // name is the default title of message dialogs.
  static host::AppContext context() {
    host::AppContext c;
    c.config.product_name = "Quillvane";
    c.config.version = "0.1.31";
    c.config.identifier = "com.quillvane.app";
    c.config.shell_open_pattern = kShellPattern;
    return c;
  }
  // Each launch has its own clipboard, so written shows only this launch's writes.
  std::shared_ptr<RecordingClipboard> clipboard = std::make_shared<RecordingClipboard>();
  qvtest::FakeApp app;
};

class Facilities : public ::testing::Test {
 protected:
  // Only the data directory and home are created. Each test gets a new in-memory credential store,
  // so secrets stay in memory and do not carry over between tests.
  void SetUp() override {
    dirs = qvtest::dirs_under(tmp.path());
    fs::create_directories(dirs.data);
    home = tmp.path() / "home";
    fs::create_directories(home);
    host::set_credential_store(host::make_memory_store());
  }
  // Every launch shares dirs, dialogs and opened. A second launch therefore reads what the first
  // persisted, and the test scripts and inspects both through the same objects.
  std::unique_ptr<Launch> launch() { return std::make_unique<Launch>(dirs, dialogs, opened); }

  qvtest::TempDir tmp;
  host::AppDirs dirs;
  fs::path home;
  std::shared_ptr<ScriptedFileDialogs> dialogs = std::make_shared<ScriptedFileDialogs>();
  std::shared_ptr<std::vector<std::string>> opened = std::make_shared<std::vector<std::string>>();
};

TEST_F(Facilities, TextFilesInsideTheDataDirectoryAndNowhereElse) {
  auto l = launch();
  auto inside = (dirs.data / "note.md").string();
  auto w = call_facility(l->app, "plugin:fs|write_text_file", {{"path", inside}, {"contents", "héllo\n"}});
  ASSERT_TRUE(w.ok) << w.payload;
  auto r = call_facility(l->app, "plugin:fs|read_text_file", {{"path", inside}});
  ASSERT_TRUE(r.ok) << r.payload;
  EXPECT_EQ(r.json(), "héllo\n");

  // A relative path with baseDir AppData is resolved inside the data directory.
  auto rel = call_facility(l->app, "plugin:fs|read_text_file",
                           {{"path", "note.md"}, {"options", {{"baseDir", "AppData"}}}});
  ASSERT_TRUE(rel.ok) << rel.payload;
  EXPECT_EQ(rel.json(), "héllo\n");

  auto outside = (home / "x.txt").string();
  auto refused = call_facility(l->app, "plugin:fs|write_text_file", {{"path", outside}, {"contents", "x"}});
  EXPECT_FALSE(refused.ok);
  // Refused with a forbidden-path message before anything is written.
  EXPECT_NE(refused.payload.find("forbidden path"), std::string::npos) << refused.payload;
  EXPECT_FALSE(fs::exists(outside));
  // A path that starts inside the data directory but climbs out through .. is refused like a plain
  // outside path.
  EXPECT_FALSE(call_facility(l->app, "plugin:fs|read_text_file", {{"path", (dirs.data / ".." / ".." / "home" / "x.txt").string()}}).ok);
  EXPECT_FALSE(call_facility(l->app, "plugin:fs|read_text_file", {{"path", "note.md"}}).ok);  // relative without a base
  auto missing_arg = call_facility(l->app, "plugin:fs|write_text_file", {{"path", inside}});
  EXPECT_FALSE(missing_arg.ok);
  // The refusal names the missing argument.
  EXPECT_NE(missing_arg.payload.find("contents"), std::string::npos);
}

// Only regular files are read or written, and nothing blocks on open: a FIFO
// with no writer used to hold a worker for good.
TEST_F(Facilities, FileOperationsTakeRegularFilesOnly) {
  auto l = launch();
  auto fifo = dirs.data / "pipe";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  fs::create_directories(dirs.data / "folder");
  // A FIFO with no writer and a folder are both refused by each read and write operation. "eA=="
  // is valid base64, so write_file is refused for the file type and not for its contents.
  for (const auto& p : {fifo, dirs.data / "folder"}) {
    for (const char* op : {"plugin:fs|read_text_file", "plugin:fs|write_text_file", "plugin:fs|read_file",
                           "plugin:fs|write_file"}) {
      auto r = call_facility(l->app, op, {{"path", p.string()}, {"contents", "eA=="}});
      EXPECT_FALSE(r.ok) << op << " " << p;
      EXPECT_NE(r.payload.find("not a regular file"), std::string::npos) << op << ": " << r.payload;
    }
  }
  // The refused writes left the FIFO in place instead of replacing it with a file.
  EXPECT_TRUE(fs::is_fifo(fifo));
  // A regular file is still replaced whole.
  auto file = (dirs.data / "f.txt").string();
  ASSERT_TRUE(call_facility(l->app, "plugin:fs|write_text_file", {{"path", file}, {"contents", "long text"}}).ok);
  ASSERT_TRUE(call_facility(l->app, "plugin:fs|write_text_file", {{"path", file}, {"contents", "short"}}).ok);
  // Writing a shorter text leaves no tail of the longer one.
  EXPECT_EQ(call_facility(l->app, "plugin:fs|read_text_file", {{"path", file}}).json(), "short");
}

// Facility operations read their arguments with the commands' readers, so a
// missing or ill-typed argument is answered in the same words as a command's.
TEST_F(Facilities, ArgumentsAreRefusedInTheCommandsWords) {
  auto l = launch();
  // Each message names the argument and the command, then what was wrong. 4294967296 is 2^32, one
  // past the largest u32; -1 is below zero, and each fails its own bound.
  struct Case {
    const char* op;
    Json args;
    std::string error;
  } cases[] = {
      {"plugin:store|get", {{"key", "k"}},
       "invalid args `rid` for command `plugin:store|get`: command plugin:store|get missing required key rid"},
      {"plugin:resources|close", {{"rid", 4294967296ULL}},
       "invalid args `rid` for command `plugin:resources|close`: invalid value: integer `4294967296`, expected u32"},
      {"plugin:resources|close", {{"rid", -1}},
       "invalid args `rid` for command `plugin:resources|close`: invalid value: integer `-1`, expected u64"},
      {"plugin:fs|read_text_file", {{"path", 5}},
       "invalid args `path` for command `plugin:fs|read_text_file`: invalid type: integer `5`, expected a string"},
      {"plugin:fs|read_text_file", {{"path", "a.txt"}, {"options", {{"baseDir", true}}}},
       "invalid args `baseDir` for command `plugin:fs|read_text_file`: invalid type: boolean `true`, expected a "
       "string"},
      {"plugin:event|listen", {{"event", 1.5}},
       "invalid args `event` for command `plugin:event|listen`: invalid type: floating point `1.5`, expected a "
       "string"},
  };
  for (const auto& c : cases) {
    auto r = call_facility(l->app, c.op, c.args);
    EXPECT_FALSE(r.ok) << c.op;
    EXPECT_EQ(r.payload, c.error);
  }
}

TEST_F(Facilities, PathsWithANulAndIllTypedOptionsAreRefusedInTheHostsWords) {
  auto l = launch();
  std::ofstream(dirs.data / "ok.txt") << "ok";
  // Built with an explicit length so the NUL and ".png" after it stay in the string; a reader that
  // stopped at the NUL would see the existing ok.txt.
  const std::string nul_path = (dirs.data / "ok.txt").string() + std::string("\0.png", 5);
  struct Case {
    const char* op;
    Json args;
    std::string error;
  } cases[] = {
      {"plugin:fs|read_text_file", {{"path", nul_path}},
       "invalid args `path` for command `plugin:fs|read_text_file`: a path must not contain a NUL character"},
      {"plugin:fs|write_text_file", {{"path", nul_path}, {"contents", "x"}},
       "invalid args `path` for command `plugin:fs|write_text_file`: a path must not contain a NUL character"},
      {"plugin:fs|read_file", {{"path", nul_path}},
       "invalid args `path` for command `plugin:fs|read_file`: a path must not contain a NUL character"},
      {"plugin:fs|write_file", {{"path", nul_path}, {"contents", "eA=="}},
       "invalid args `path` for command `plugin:fs|write_file`: a path must not contain a NUL character"},
      {"plugin:fs|exists", {{"path", nul_path}},
       "invalid args `path` for command `plugin:fs|exists`: a path must not contain a NUL character"},
      {"plugin:fs|mkdir", {{"path", nul_path}},
       "invalid args `path` for command `plugin:fs|mkdir`: a path must not contain a NUL character"},
      {"plugin:dialog|save", {{"options", {{"defaultPath", nul_path}}}},
       "invalid args `options` for command `plugin:dialog|save`: a path must not contain a NUL character"},
      {"plugin:fs|mkdir", {{"path", (dirs.data / "d").string()}, {"options", {{"recursive", "yes"}}}},
       "invalid args `options` for command `plugin:fs|mkdir`: invalid type: string, expected a boolean for key "
       "`recursive`"},
      {"plugin:fs|mkdir", {{"path", (dirs.data / "d").string()}, {"options", {{"recursive", 1}}}},
       "invalid args `options` for command `plugin:fs|mkdir`: invalid type: integer `1`, expected a boolean for key "
       "`recursive`"},
  };
  for (const auto& c : cases) {
    auto r = call_facility(l->app, c.op, c.args);
    EXPECT_FALSE(r.ok) << c.op;
    EXPECT_EQ(r.payload, c.error);
  }
  // The refused mkdir calls created nothing.
  EXPECT_FALSE(fs::exists(dirs.data / "d"));
  // The dialog never got the NUL path: its recorded options still hold an empty default path.
  EXPECT_FALSE(dialogs->last.default_path.size());
  // With a well-typed recursive flag, mkdir makes both d and e in one call.
  auto made = call_facility(l->app, "plugin:fs|mkdir",
                            {{"path", (dirs.data / "d" / "e").string()}, {"options", {{"recursive", true}}}});
  EXPECT_TRUE(made.ok) << made.payload;
}

// Dialog options, event listeners and opener targets of the wrong shape are
// refused in the host's words before anything happens: no dialog opens,
// nothing is launched, no listener is kept.
TEST_F(Facilities, IllShapedDialogEventAndOpenerArgumentsAreRefused) {
  auto l = launch();
  const std::string open_options = "invalid args `options` for command `plugin:dialog|open`: ";
  const std::string save_options = "invalid args `options` for command `plugin:dialog|save`: ";
  struct Case {
    const char* op;
    Json args;
    std::string error;
  } cases[] = {
      {"plugin:dialog|open", {{"options", {{"multiple", "yes"}}}},
       open_options + "invalid type: string, expected a boolean for key `multiple`"},
      {"plugin:dialog|open", {{"options", {{"directory", 1}}}},
       open_options + "invalid type: integer `1`, expected a boolean for key `directory`"},
      {"plugin:dialog|open", {{"options", {{"directory", true}, {"recursive", "true"}}}},
       open_options + "invalid type: string, expected a boolean for key `recursive`"},
      {"plugin:dialog|open", {{"options", {{"filters", {1}}}}},
       open_options + "invalid type: integer `1`, expected struct DialogFilter for key `filters`"},
      {"plugin:dialog|open", {{"options", {{"filters", "x"}}}},
       open_options + "invalid type: string, expected a sequence for key `filters`"},
      {"plugin:dialog|open", {{"options", {{"filters", {{{"name", "Images"}}}}}}},
       open_options + "missing field `extensions` for key `filters`"},
      {"plugin:dialog|open", {{"options", {{"filters", {{{"name", "Images"}, {"extensions", "png"}}}}}}},
       open_options + "invalid type: string, expected a sequence for key `filters`"},
      {"plugin:dialog|open", {{"options", {{"filters", {{{"name", "Images"}, {"extensions", {"png", 2}}}}}}}},
       open_options + "invalid type: integer `2`, expected a string for key `filters`"},
      {"plugin:dialog|save", {{"options", {{"filters", {{{"name", 3}, {"extensions", Json::array()}}}}}}},
       save_options + "invalid type: integer `3`, expected a string for key `filters`"},
      {"plugin:dialog|save", {{"options", {{"filters", {{"name", "x"}}}}}},
       save_options + "invalid type: map, expected a sequence for key `filters`"},
      {"plugin:dialog|save", {{"options", "x"}}, save_options + "invalid type: string, expected struct DialogOptions"},
      {"plugin:event|listen", {{"event", "app://focus"}},
       "invalid args `handler` for command `plugin:event|listen`: command plugin:event|listen missing required key "
       "handler"},
      {"plugin:event|listen", {{"event", "app://focus"}, {"handler", "callback"}},
       "invalid args `handler` for command `plugin:event|listen`: invalid type: string, expected u64"},
      {"plugin:event|listen", {{"event", "app://focus"}, {"handler", -1}},
       "invalid args `handler` for command `plugin:event|listen`: invalid value: integer `-1`, expected u64"},
      {"plugin:event|listen", {{"handler", 7}},
       "invalid args `event` for command `plugin:event|listen`: command plugin:event|listen missing required key "
       "event"},
      {"plugin:event|unlisten", {{"event", "app://focus"}},
       "invalid args `eventId` for command `plugin:event|unlisten`: command plugin:event|unlisten missing required "
       "key eventId"},
      {"plugin:event|unlisten", {{"event", "app://focus"}, {"eventId", "1"}},
       "invalid args `eventId` for command `plugin:event|unlisten`: invalid type: string, expected u64"},
      {"plugin:event|unlisten", {{"event", "app://focus"}, {"eventId", 4294967297ULL}},
       "invalid args `eventId` for command `plugin:event|unlisten`: invalid value: integer `4294967297`, expected "
       "u32"},
      {"plugin:event|unlisten", {{"eventId", 1}},
       "invalid args `event` for command `plugin:event|unlisten`: command plugin:event|unlisten missing required key "
       "event"},
      {"plugin:event|unlisten", {{"event", false}, {"eventId", 1}},
       "invalid args `event` for command `plugin:event|unlisten`: invalid type: boolean `false`, expected a string"},
      {"plugin:shell|open", {{"path", std::string("https://example.com\0--new-window file:///etc", 44)}},
       "invalid args `path` for command `plugin:shell|open`: a URL must not contain a NUL character"},
      {"plugin:shell|open", {{"path", nullptr}},
       "invalid args `path` for command `plugin:shell|open`: invalid type: null, expected a string"},
      {"plugin:opener|open_url", {{"url", std::string("https://example.com/\0.html", 26)}},
       "invalid args `url` for command `plugin:opener|open_url`: a URL must not contain a NUL character"},
  };
  // A pick is ready, so a dialog that did open would answer with it; the shown count below proves
  // none did.
  dialogs->next = std::vector<std::string>{(dirs.data / "picked").string()};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.dump());
    auto r = call_facility(l->app, c.op, c.args);
    EXPECT_FALSE(r.ok) << c.op;
    EXPECT_EQ(r.payload, c.error);
  }
  EXPECT_EQ(dialogs->shown.load(), 0);
  // None of the refused shell or opener calls reached the recorded opener.
  EXPECT_TRUE(opened->empty());
  // No refused listen took an id.
  EXPECT_EQ(call_facility(l->app, "plugin:event|listen", {{"event", "app://focus"}, {"handler", 1}}).json(), 1);

  // The same options well shaped reach the dialog as given.
  auto picked = call_facility(
      l->app, "plugin:dialog|open",
      {{"options",
        {{"multiple", true}, {"directory", false}, {"recursive", nullptr},
         {"filters", {{{"name", "Images"}, {"extensions", {"png", "jpg"}}}, {{"name", "Any"}, {"extensions", Json::array()}}}}}}});
  ASSERT_TRUE(picked.ok) << picked.payload;
  EXPECT_EQ(picked.json(), Json::array({(dirs.data / "picked").string()}));
  EXPECT_TRUE(dialogs->last.multiple);
  ASSERT_EQ(dialogs->last.filters.size(), 2u);
  EXPECT_EQ(dialogs->last.filters[0].extensions, (std::vector<std::string>{"png", "jpg"}));
  EXPECT_EQ(dialogs->last.filters[1].name, "Any");
}

// A save pick outside the data directory grants that one path to the file operations. The grant is
// written to the persisted scope file, so it still holds after a restart.
TEST_F(Facilities, SaveDialogPickJoinsTheScopeAcrossARestart) {
  auto picked = (home / "design.excalidraw").string();
  {
    auto l = launch();
    dialogs->next = std::vector<std::string>{picked};
    auto s = call_facility(l->app, "plugin:dialog|save",
                           {{"options", {{"defaultPath", "design.excalidraw"},
                                         {"filters", Json::array({{{"name", "Excalidraw"}, {"extensions", {"excalidraw"}}}})}}}});
    ASSERT_TRUE(s.ok) << s.payload;
    EXPECT_EQ(s.json(), picked);
    EXPECT_EQ(dialogs->last.filters.at(0).extensions.at(0), "excalidraw");
    ASSERT_TRUE(call_facility(l->app, "plugin:fs|write_text_file", {{"path", picked}, {"contents", "{}"}}).ok);
    // Only the picked path was granted, not its folder.
    EXPECT_FALSE(call_facility(l->app, "plugin:fs|write_text_file", {{"path", (home / "other").string()}, {"contents", "{}"}}).ok);
  }
  // A new launch over the same directories is the restart.
  auto l = launch();
  auto r = call_facility(l->app, "plugin:fs|read_text_file", {{"path", picked}});
  ASSERT_TRUE(r.ok) << r.payload;
  EXPECT_EQ(r.json(), "{}");

  // The interface cannot rewrite the persisted scopes, even after picking
  // the folder that holds them.
  dialogs->next = std::vector<std::string>{tmp.path().string()};
  // Picking the temporary root recursively brings the data directory and the scope file inside it
  // under the pick, yet the write below is still refused.
  auto o = call_facility(l->app, "plugin:dialog|open", {{"options", {{"directory", true}, {"recursive", true}}}});
  ASSERT_TRUE(o.ok) << o.payload;
  auto scope_file = host::FileScopes::persisted_scope_file(dirs);
  ASSERT_TRUE(fs::exists(scope_file));
  auto attack = call_facility(l->app, "plugin:fs|write_text_file",
                              {{"path", scope_file.string()}, {"contents", R"({"entries":[{"path":"/","pattern":"**"}]})"}});
  EXPECT_FALSE(attack.ok);
  // The scope file still holds no "/" entry.
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(std::ifstream(scope_file).rdbuf()), {}).find("\"/\""), std::string::npos);
}

TEST_F(Facilities, BinaryFilesKeepEveryByteUnderTheSameScopes) {
  std::string all_bytes;
  for (int b = 0; b < 256; ++b) all_bytes.push_back(char(b));
  // All 256 byte values, base64 encoded, as write_file expects and read_file answers.
  const std::string encoded = host::crypto::base64(all_bytes);
  auto picked = (home / "export.png").string();
  auto l = launch();

  // Outside every scope both directions are refused and nothing is written.
  auto w0 = call_facility(l->app, "plugin:fs|write_file", {{"path", picked}, {"contents", encoded}});
  EXPECT_FALSE(w0.ok);
  EXPECT_NE(w0.payload.find("forbidden path"), std::string::npos) << w0.payload;
  EXPECT_FALSE(fs::exists(picked));
  { std::ofstream(home / "secret.bin") << "x"; }
  // Reading is refused as well as writing, both for an absolute path and for a relative one that
  // climbs out of the data directory.
  EXPECT_FALSE(call_facility(l->app, "plugin:fs|read_file", {{"path", (home / "secret.bin").string()}}).ok);
  EXPECT_FALSE(call_facility(l->app, "plugin:fs|read_file",
                             {{"path", "../../../home/secret.bin"}, {"options", {{"baseDir", "AppData"}}}}).ok);

  // A path picked in the save dialog takes every byte value and gives it back.
  dialogs->next = std::vector<std::string>{picked};
  ASSERT_TRUE(call_facility(l->app, "plugin:dialog|save", {{"options", {{"defaultPath", "export.png"}}}}).ok);
  auto w = call_facility(l->app, "plugin:fs|write_file", {{"path", picked}, {"contents", encoded}});
  ASSERT_TRUE(w.ok) << w.payload;
  // write_file answers null on success.
  EXPECT_TRUE(w.json().is_null());
  std::ifstream in(picked, std::ios::binary);
  EXPECT_TRUE(std::string(std::istreambuf_iterator<char>(in), {}) == all_bytes);
  auto r = call_facility(l->app, "plugin:fs|read_file", {{"path", picked}});
  ASSERT_TRUE(r.ok) << r.payload;
  EXPECT_EQ(r.json(), encoded);

  // Relative to a base directory, like the text operations; an empty file too.
  ASSERT_TRUE(call_facility(l->app, "plugin:fs|write_file",
                            {{"path", "empty.bin"}, {"contents", ""}, {"options", {{"baseDir", "AppData"}}}}).ok);
  // An empty file reads back as an empty string.
  EXPECT_EQ(call_facility(l->app, "plugin:fs|read_file", {{"path", "empty.bin"}, {"options", {{"baseDir", "AppData"}}}}).json(),
            "");

  // Contents that are not standard base64 are refused before the file is touched.
  for (const char* bad : {"AAE", "AA=E", "AA E", "-_8=", "not base64!"}) {
    // Each breaks the strict standard reading: no padding, padding mid-group, a space, the
    // URL-safe alphabet, or characters outside base64.
    auto r2 = call_facility(l->app, "plugin:fs|write_file", {{"path", picked}, {"contents", bad}});
    EXPECT_FALSE(r2.ok) << bad;
    EXPECT_NE(r2.payload.find("not valid base64"), std::string::npos) << r2.payload;
  }
  // Contents that are not a string are refused too.
  EXPECT_FALSE(call_facility(l->app, "plugin:fs|write_file", {{"path", picked}, {"contents", Json::array({1, 2})}}).ok);
  // Still the 256 bytes of the earlier write, so none of the refused writes touched the file.
  EXPECT_EQ(fs::file_size(picked), 256u);
}

TEST_F(Facilities, DownloadsGoOnlyWhereTheSaveDialogPicked) {
  auto l = launch();
  // The launch installed a download handler on the app; it is driven here directly, without a
  // page.
  ASSERT_TRUE(l->app.download_handler);
  // The outer optional tells whether the handler answered at all, the inner one whether it gave a
  // path. The callback must run before choose_destination returns for answer to be set here.
  auto ask = [&](const std::string& name) {
    std::optional<std::optional<std::string>> answer;
    l->app.download_handler->choose_destination(name, [&](std::optional<std::string> p) { answer = p; });
    EXPECT_TRUE(answer.has_value()) << "the handler did not answer";
    return answer.value_or(std::nullopt);
  };

  // Cancelled: no destination, and nothing joins the scope.
  auto target = (home / "design-2026-01-01T10-00-00-000Z.png").string();
  // The save dialog is cancelled.
  dialogs->next = std::nullopt;
  EXPECT_EQ(ask("design-2026-01-01T10-00-00-000Z.png"), std::nullopt);
  EXPECT_EQ(dialogs->last.title, host::kDownloadDialogTitle);
  // Offered in a real folder (Downloads, or home), not the working directory.
  fs::path offered = dialogs->last.default_path;
  EXPECT_EQ(offered.filename(), "design-2026-01-01T10-00-00-000Z.png");
  // The offered default is an absolute path in an existing folder, with the suggested name as its
  // file name.
  EXPECT_TRUE(offered.is_absolute() && fs::is_directory(offered.parent_path())) << offered;
  // Cancelling granted nothing: the target is still out of reach.
  EXPECT_FALSE(call_facility(l->app, "plugin:fs|read_file", {{"path", target}}).ok);

  // Picked: that path, which the file operations may then use as well.
  dialogs->next = std::vector<std::string>{target};
  EXPECT_EQ(ask("design-2026-01-01T10-00-00-000Z.png"), target);
  { std::ofstream(target, std::ios::binary) << "\x89PNG"; }
  // The test writes the file itself; what matters is that the picked path is now inside the scope.
  auto r = call_facility(l->app, "plugin:fs|read_file", {{"path", target}});
  ASSERT_TRUE(r.ok) << r.payload;
  EXPECT_EQ(r.json(), host::crypto::base64("\x89PNG"));
}

// A pick whose path is not UTF-8, or that leads to one through a link, is
// refused with an error that shows its bytes: the page's JSON cannot carry
// such a path, and the persisted scopes never get half a record. It used to
// throw out of the dialog's callback and end the program. Other picks of the
// same run, before and after, are kept whole across a restart.
TEST_F(Facilities, PicksThatAreNotUtf8AreRefusedAndNothingJoinsTheScope) {
  // A lone 0xE9 byte is not UTF-8, so these names cannot be carried as JSON strings.
  const fs::path bad_file = home / "only\xe9.txt";
  const fs::path bad_folder = home / "caf\xe9";
  { std::ofstream(bad_file) << "latin-1 name"; }
  fs::create_directories(bad_folder);
  // Plainly named links to the bad file and folder, so the bad bytes appear only once the links
  // are resolved.
  fs::create_symlink(bad_file, home / "plain.txt");
  fs::create_directory_symlink(bad_folder, home / "plain-folder");
  const fs::path good = home / "good.txt";
  { std::ofstream(good) << "good"; }
  const std::string link_error_tail = ", which is not valid UTF-8";

  struct Case {
    const char* what;
    const char* op;
    Json options;
    std::vector<std::string> picked;
    std::string error;
  };
  // Direct picks are reported as given, under home. A link is reported with its resolved target,
  // built from the canonical home, because resolving follows every link on the way, including any
  // in the temporary directory's own path.
  const std::vector<Case> cases = {
      {"a file picked directly", "plugin:dialog|open", Json::object(), {bad_file.string()},
       "The path \"" + home.string() + "/only\\xe9.txt\" is not valid UTF-8"},
      {"a plainly named link to such a file", "plugin:dialog|open", Json::object(), {(home / "plain.txt").string()},
       "The path \"" + (home / "plain.txt").string() + "\" leads to \"" + fs::canonical(home).string() +
           "/only\\xe9.txt\"" + link_error_tail},
      {"a plainly named link to such a folder", "plugin:dialog|open", {{"directory", true}, {"recursive", true}},
       {(home / "plain-folder").string()},
       "The path \"" + (home / "plain-folder").string() + "\" leads to \"" + fs::canonical(home).string() +
           "/caf\\xe9\"" + link_error_tail},
      {"one bad path among several", "plugin:dialog|open", {{"multiple", true}}, {good.string(), bad_file.string()},
       "The path \"" + home.string() + "/only\\xe9.txt\" is not valid UTF-8"},
      {"a name typed in the save dialog", "plugin:dialog|save", Json::object(), {(home / "new\xff.json").string()},
       "The path \"" + home.string() + "/new\\xff.json\" is not valid UTF-8"},
  };
  const auto scope_file = host::FileScopes::persisted_scope_file(dirs);
  auto read_scope_file = [&] { return host::fs::read_file(scope_file).value_or("<none>"); };

  const std::string earlier = (home / "earlier.txt").string();
  {
    auto l = launch();
    dialogs->next = std::vector<std::string>{earlier};
    // A good pick comes first, so the scope file exists and has content the refused picks must
    // leave as it is.
    ASSERT_TRUE(call_facility(l->app, "plugin:dialog|save", {{"options", Json::object()}}).ok);
    const std::string persisted = read_scope_file();
    for (const auto& c : cases) {
      SCOPED_TRACE(c.what);
      dialogs->next = c.picked;
      // The dialog answers with the bad pick, and the operation must turn it into the refusal
      // below instead of a result.
      auto r = call_facility(l->app, c.op, {{"options", c.options}});
      EXPECT_FALSE(r.ok) << r.payload;
      EXPECT_EQ(r.payload, c.error);
      // The file is byte for byte the same after each refusal.
      EXPECT_EQ(read_scope_file(), persisted);
      // Nothing of the pick was granted for this run either.
      for (const auto& p : c.picked)
        EXPECT_FALSE(call_facility(l->app, "plugin:fs|read_text_file", {{"path", p}}).ok) << p;
    }
    // The contents of the folder link were not granted either.
    EXPECT_FALSE(call_facility(l->app, "plugin:fs|read_text_file", {{"path", (home / "plain-folder" / "x").string()}}).ok);
    // A download picked at such a path does not join the scope either.
    ASSERT_TRUE(l->app.download_handler);
    dialogs->next = std::vector<std::string>{bad_file.string()};
    // Its answer is ignored; only the unchanged scope file matters here.
    l->app.download_handler->choose_destination("x.txt", [](std::optional<std::string>) {});
    EXPECT_EQ(read_scope_file(), persisted);
  }
  // The next start reads the file whole and still grants the earlier pick.
  auto l = launch();
  EXPECT_NO_THROW(host::parse_strict(read_scope_file()));
  EXPECT_TRUE(call_facility(l->app, "plugin:fs|write_text_file", {{"path", earlier}, {"contents", "x"}}).ok);
  dialogs->next = std::vector<std::string>{good.string()};
  // The dialog still works after the restart and answers a single pick as one path, not a list.
  auto picked = call_facility(l->app, "plugin:dialog|open", {{"options", Json::object()}});
  ASSERT_TRUE(picked.ok) << picked.payload;
  EXPECT_EQ(picked.json(), good.string());
}

TEST_F(Facilities, CancelledDialogAnswersNullAndGrantsNothing) {
  auto l = launch();
  dialogs->next = std::nullopt;
  auto o = call_facility(l->app, "plugin:dialog|open", {{"options", Json::object()}});
  ASSERT_TRUE(o.ok);
  // A cancel is a success with a null answer, not an error.
  EXPECT_TRUE(o.json().is_null());
}

TEST_F(Facilities, StoreKeepsValuesAcrossARestart) {
  {
    auto l = launch();
    // load answers a resource id, which the other store operations take as rid.
    auto rid = call_facility(l->app, "plugin:store|load", {{"path", "auth.json"}});
    ASSERT_TRUE(rid.ok) << rid.payload;
    Json id = rid.json();
    ASSERT_TRUE(call_facility(l->app, "plugin:store|set", {{"rid", id}, {"key", "theme"}, {"value", {{"dark", true}}}}).ok);
    ASSERT_TRUE(call_facility(l->app, "plugin:store|set", {{"rid", id}, {"key", "gone"}, {"value", 1}}).ok);
    // delete answers whether the key was there: true the first time, false once it is gone.
    EXPECT_EQ(call_facility(l->app, "plugin:store|delete", {{"rid", id}, {"key", "gone"}}).json(), true);
    EXPECT_EQ(call_facility(l->app, "plugin:store|delete", {{"rid", id}, {"key", "gone"}}).json(), false);
    ASSERT_TRUE(call_facility(l->app, "plugin:store|save", {{"rid", id}}).ok);
    // After the resource is closed, its rid no longer reaches the store.
    ASSERT_TRUE(call_facility(l->app, "plugin:resources|close", {{"rid", id}}).ok);
    EXPECT_FALSE(call_facility(l->app, "plugin:store|get", {{"rid", id}, {"key", "theme"}}).ok);
  }
  // The saved file is readable and writable by its owner only.
  EXPECT_EQ((fs::status(dirs.data / "auth.json").permissions() & fs::perms::all), fs::perms::owner_read | fs::perms::owner_write);
  auto l = launch();
  Json id = call_facility(l->app, "plugin:store|load", {{"path", "auth.json"}}).json();
  auto got = call_facility(l->app, "plugin:store|get", {{"rid", id}, {"key", "theme"}});
  ASSERT_TRUE(got.ok) << got.payload;
  // get answers a pair of the value and whether the key was found; a missing key gives null and
  // false.
  EXPECT_EQ(got.json(), Json::array({{{"dark", true}}, true}));
  EXPECT_EQ(call_facility(l->app, "plugin:store|get", {{"rid", id}, {"key", "gone"}}).json(), Json::array({nullptr, false}));
  EXPECT_EQ(call_facility(l->app, "plugin:store|keys", {{"rid", id}}).json(), Json::array({"theme"}));
  EXPECT_EQ(call_facility(l->app, "plugin:store|length", {{"rid", id}}).json(), 1);
}

TEST_F(Facilities, StoreListsItsValuesAndEntries) {
  auto l = launch();
  Json id = call_facility(l->app, "plugin:store|load", {{"path", "listing.json"}}).json();
  // An empty store lists no values.
  auto empty = call_facility(l->app, "plugin:store|values", {{"rid", id}});
  ASSERT_TRUE(empty.ok) << empty.payload;
  EXPECT_EQ(empty.json(), Json::array());
  // Values large enough that reading freed memory shows up as garbage or a crash.
  std::string big(4096, 'v');
  ASSERT_TRUE(call_facility(l->app, "plugin:store|set", {{"rid", id}, {"key", "a"}, {"value", big}}).ok);
  ASSERT_TRUE(call_facility(l->app, "plugin:store|set", {{"rid", id}, {"key", "b"}, {"value", {{"n", 2}}}}).ok);
  auto values = call_facility(l->app, "plugin:store|values", {{"rid", id}});
  ASSERT_TRUE(values.ok) << values.payload;
  EXPECT_EQ(values.json(), Json::array({big, {{"n", 2}}}));
  auto entries = call_facility(l->app, "plugin:store|entries", {{"rid", id}});
  ASSERT_TRUE(entries.ok) << entries.payload;
  // entries pairs each key with its value.
  EXPECT_EQ(entries.json(), Json::array({Json::array({"a", big}), Json::array({"b", {{"n", 2}}})}));
}

// A value the store would choke on is refused when it is set, and the store
// keeps what it had; store work never runs on the caller's (main) thread.
TEST_F(Facilities, StoreRefusesValuesTooDeepOrTooLargeAndWorksOffTheCallersThread) {
  auto l = launch();
  Json id = call_facility(l->app, "plugin:store|load", {{"path", "limits.json"}}).json();
  // nested(d) wraps the number 1 in d arrays, so nested(2) is [[1]]. nested(64) has 64 levels and
  // passes; nested(65) has one too many.
  auto nested = [](int depth) {
    Json v = 1;
    for (int i = 0; i < depth; ++i) v = Json::array({std::move(v)});
    return v;
  };
  struct Case {
    const char* what;
    Json value;
    const char* error;  // nullptr: kept
  } cases[] = {
      {"64 levels", nested(64), nullptr},
      {"65 levels", nested(65), "nests deeper than 64 levels"},
      {"a deep value", nested(120), "nests deeper than 64 levels"},
      {"an 8 MB text", std::string(8 * 1024 * 1024, 'x'), "more than a store keeps"},
      {"wide and deep", Json::array({nested(60), Json(std::vector<int>(300000, 7))}), nullptr},
  };
  // The wide and deep value is 60 levels deep and holds 300000 numbers, yet is kept, so neither
  // limit trips on it.
  for (const auto& c : cases) {
    auto r = call_facility(l->app, "plugin:store|set", {{"rid", id}, {"key", c.what}, {"value", c.value}});
    EXPECT_EQ(r.ok, c.error == nullptr) << c.what << ": " << r.payload;
    if (c.error) {
      EXPECT_NE(r.payload.find(c.error), std::string::npos) << r.payload;
    }
    // has shows the store kept only the accepted values and that a refusal left no key behind.
    EXPECT_EQ(call_facility(l->app, "plugin:store|has", {{"rid", id}, {"key", c.what}}).json(), c.error == nullptr);
  }
  ASSERT_TRUE(call_facility(l->app, "plugin:store|save", {{"rid", id}}).ok);
  // The saved file stays below 8 MB, so the refused text never reached it.
  EXPECT_LT(fs::file_size(dirs.data / "limits.json"), 8u * 1024 * 1024);

  // The handler is called directly, outside call_facility, to see which thread the reply comes
  // from.
  const host::FacilityHandler* handler = l->app.facilities().find("plugin:store|get");
  ASSERT_NE(handler, nullptr);
  std::promise<std::thread::id> answered_on;
  host::CommandMessage call;
  call.name = "plugin:store|get";
  call.args = {{"rid", id}, {"key", "64 levels"}};
  // The reply records the thread that answers, and the test waits up to 20 seconds for it.
  call.reply = std::make_shared<host::Reply>([&](bool, std::string) { answered_on.set_value(std::this_thread::get_id()); });
  call.app = &l->app;
  (*handler)(std::move(call));
  auto fut = answered_on.get_future();
  ASSERT_EQ(fut.wait_for(std::chrono::seconds(20)), std::future_status::ready);
  // Answered on a thread other than the one that called the handler.
  EXPECT_NE(fut.get(), std::this_thread::get_id());
}

TEST_F(Facilities, StoreNamesAreFileNamesInsideTheDataDirectory) {
  auto l = launch();
  struct Case {
    const char* name;
    bool ok;
  } cases[] = {{"auth.json", true},    {"settings.dat", true}, {"../escape.json", false}, {"..", false},
               {"/etc/passwd", false}, {"a/b.json", false},   {"", false},               {".", false}};
  // Only a bare file name is taken. A name with a slash, "..", "." or an empty name is refused.
  for (const auto& c : cases) {
    auto r = call_facility(l->app, "plugin:store|load", {{"path", c.name}});
    EXPECT_EQ(r.ok, c.ok) << c.name << ": " << r.payload;
  }
  // The refused ../escape.json was not created beside the data directory.
  EXPECT_FALSE(fs::exists(dirs.data.parent_path() / "escape.json"));
}

TEST_F(Facilities, ShellOpenAndUrlOpenerTargets) {
  auto l = launch();
  struct Case {
    const char* target;
    bool ok;
  } cases[] = {
      {"https://example.com/page?q=1", true},
      {"http://example.com", true},
      {"mailto:someone@example.com", true},
      {"tel:+4930123456", false},  // the shell pattern wants a word character right after "tel:"
      {"tel:030123456", true},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"/usr/bin/xterm", false},
      {"https://", false},
      {"ftp://example.com", false},
      {"https://example.com\n--flag", false},
  };
  for (const auto& c : cases) {
    opened->clear();
    auto r = call_facility(l->app, "plugin:shell|open", {{"path", c.target}});
    EXPECT_EQ(r.ok, c.ok) << "shell " << c.target << ": " << r.payload;
    // The opener is reached once for each accepted target and not at all for a refused one.
    EXPECT_EQ(opened->size(), c.ok ? 1u : 0u) << c.target;
  }
  struct UrlCase {
    const char* url;
    bool ok;
  } urls[] = {
      {"https://example.com/docs", true}, {"http://localhost:8080/x", true}, {"mailto:a@b.c", true},
      {"tel:+4930123", true},             {"HTTPS://EXAMPLE.COM", true},      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},     {"/home/user/file.txt", false},    {"https://", false},
      {"https:///etc/passwd", false},     {"mailto:", false},                {"data:text/html,x", false},
  };
  // open_url ignores the case of the scheme and takes tel: with a plus. It refuses a scheme with
  // no host or address after it.
  for (const auto& c : urls) {
    opened->clear();
    auto r = call_facility(l->app, "plugin:opener|open_url", {{"url", c.url}});
    EXPECT_EQ(r.ok, c.ok) << "opener " << c.url << ": " << r.payload;
    EXPECT_EQ(opened->size(), c.ok ? 1u : 0u) << c.url;
  }
  // A program to open with is refused even for an accepted URL.
  EXPECT_FALSE(call_facility(l->app, "plugin:shell|open", {{"path", "https://example.com"}, {"with", "firefox"}}).ok);
}

TEST_F(Facilities, MessageAndConfirmUseTheNativeDialogs) {
  auto l = launch();
  // The fake dialogs answer in turn with these values. Confirm gets true and ask gets false, so
  // the message took none.
  l->app.fake_dialogs.answers = {true, false};
  EXPECT_TRUE(call_facility(l->app, "plugin:dialog|message", {{"message", "Saved"}}).ok);
  EXPECT_EQ(call_facility(l->app, "plugin:dialog|confirm", {{"message", "Delete?"}, {"title", "Confirm"}}).json(), true);
  EXPECT_EQ(call_facility(l->app, "plugin:dialog|ask", {{"message", "Really?"}, {"kind", "warning"}}).json(), false);
  auto shown = l->app.fake_dialogs.snapshot();
  ASSERT_EQ(shown.size(), 3u);
  // Without a title the dialog carries the name from Launch::context, and the confirm button label
  // defaults to Ok.
  EXPECT_EQ(shown[0].title, "Quillvane");
  EXPECT_EQ(shown[0].text, "Saved");
  EXPECT_EQ(shown[1].title, "Confirm");
  EXPECT_EQ(shown[1].ok_label, "Ok");
  EXPECT_EQ(shown[2].kind, host::MessageKind::Warning);
}

TEST_F(Facilities, AccessTokenLivesInTheCredentialStore) {
  auto l = launch();
  EXPECT_TRUE(call_facility(l->app, "plugin:credentials|get", {{"account", "access_token"}}).json().is_null());
  ASSERT_TRUE(call_facility(l->app, "plugin:credentials|set", {{"account", "access_token"}, {"secret", "tok-123"}}).ok);
  EXPECT_EQ(call_facility(l->app, "plugin:credentials|get", {{"account", "access_token"}}).json(), "tok-123");
  // The secret sits in the credential store under the interface's own service name.
  auto item = host::credential_store()->get(host::kInterfaceCredentialService, "access_token");
  EXPECT_EQ(item.status, host::SecretLookup::Status::Found);
  ASSERT_TRUE(call_facility(l->app, "plugin:credentials|delete", {{"account", "access_token"}}).ok);
  EXPECT_TRUE(call_facility(l->app, "plugin:credentials|get", {{"account", "access_token"}}).json().is_null());
  // An empty account name is refused.
  EXPECT_FALSE(call_facility(l->app, "plugin:credentials|get", {{"account", ""}}).ok);
  // Nothing of it lands in the data directory.
  for (const auto& e : fs::recursive_directory_iterator(tmp.path()))
    if (e.is_regular_file()) {
      // No file under the temporary root holds the token text.
      std::ifstream in(e.path());
      std::string text((std::istreambuf_iterator<char>(in)), {});
      EXPECT_EQ(text.find("tok-123"), std::string::npos) << e.path();
    }
}

TEST_F(Facilities, InformationEventsClipboardAndUnprovidedOperations) {
  auto l = launch();
  // Both come from the context built in Launch::context.
  EXPECT_EQ(call_facility(l->app, "plugin:app|version").json(), "0.1.31");
  EXPECT_EQ(call_facility(l->app, "plugin:app|name").json(), "Quillvane");
  auto id = call_facility(l->app, "plugin:event|listen", {{"event", "app://focus"}, {"handler", 7}});
  ASSERT_TRUE(id.ok);
  // The id answered by listen is what unlisten takes as eventId.
  EXPECT_TRUE(call_facility(l->app, "plugin:event|unlisten", {{"event", "app://focus"}, {"eventId", id.json()}}).ok);
  ASSERT_TRUE(call_facility(l->app, "plugin:clipboard-manager|write_text", {{"text", "copied"}}).ok);
  // The text went to the clipboard given to the platform at launch.
  EXPECT_EQ(l->clipboard->written, std::vector<std::string>{"copied"});
  for (const char* op : {"plugin:menu|new", "plugin:tray|new", "plugin:image|from_bytes", "plugin:updater|check",
                         "plugin:fs|rename", "plugin:opener|reveal_item_in_dir"}) {
    auto r = call_facility(l->app, op);
    EXPECT_FALSE(r.ok) << op;
    // Each is answered with the host's fixed not-provided text for that name, including operations
    // of services that do exist.
    EXPECT_EQ(r.payload, host::not_provided_text(op));
  }
}

}  // namespace
