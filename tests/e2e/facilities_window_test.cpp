// The interface's facility operations through the real bridge and
// permission check: text files in the data directory, a path picked in the
// save dialog, and the key-value store, each across a restart of the program.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "support/webdriver.hpp"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// True while some process runs the program (the next launch would hand over
// to it instead of starting).
bool program_running(const std::string& binary) {
  std::error_code ec;
  auto target = fs::weakly_canonical(binary, ec);
  for (const auto& e : fs::directory_iterator("/proc", ec)) {
    std::error_code ec2;
    auto exe = fs::read_symlink(e.path() / "exe", ec2);
    if (!ec2 && exe == target) return true;
  }
  return false;
}

std::unique_ptr<qvtest::WebDriver> launch() {
  auto binary = qvtest::app_binary();
  for (int i = 0; i < 200 && program_running(binary); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  auto d = std::make_unique<qvtest::WebDriver>(binary);
  EXPECT_TRUE(d->wait_for_page());
  return d;
}

json ok(qvtest::WebDriver& d, const std::string& name, json args = json::object()) {
  auto r = d.invoke(name, std::move(args));
  EXPECT_TRUE(r.contains("ok")) << name << ": " << r.dump();
  return r.value("ok", json());
}

fs::path home() {
  const char* h = std::getenv("HOME");
  return h ? fs::path(h) : fs::temp_directory_path();
}

TEST(FacilitiesInWindow, TextFileAndStoreKeepTheirValuesAcrossARestart) {
  {
    auto d = launch();
    ok(*d, "plugin:fs|write_text_file",
       {{"path", "e2e-note.txt"}, {"contents", "written by the page"}, {"options", {{"baseDir", "AppData"}}}});
    EXPECT_EQ(ok(*d, "plugin:fs|read_text_file", {{"path", "e2e-note.txt"}, {"options", {{"baseDir", "AppData"}}}}),
              "written by the page");
    auto refused = d->invoke("plugin:fs|write_text_file", {{"path", (home() / "outside.txt").string()}, {"contents", "x"}});
    EXPECT_TRUE(refused.contains("error")) << refused.dump();
    EXPECT_FALSE(fs::exists(home() / "outside.txt"));
    auto size = d->invoke("plugin:fs|size", {{"path", "e2e-note.txt"}});
    EXPECT_TRUE(size.contains("error")) << size.dump();

    auto rid = ok(*d, "plugin:store|load", {{"path", "e2e-store.json"}});
    ok(*d, "plugin:store|set", {{"rid", rid}, {"key", "kept"}, {"value", {{"n", 42}}}});
    ok(*d, "plugin:store|save", {{"rid", rid}});
  }
  auto d = launch();
  EXPECT_EQ(ok(*d, "plugin:fs|read_text_file", {{"path", "e2e-note.txt"}, {"options", {{"baseDir", "AppData"}}}}),
            "written by the page");
  auto rid = ok(*d, "plugin:store|load", {{"path", "e2e-store.json"}});
  EXPECT_EQ(ok(*d, "plugin:store|get", {{"rid", rid}, {"key", "kept"}}), json::array({{{"n", 42}}, true}));
}

TEST(FacilitiesInWindow, SaveDialogPathIsWritableAndReadableAfterARestart) {
  if (!std::getenv("DISPLAY") || std::system("command -v xdotool >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "needs an X display and xdotool";
  auto picked = home() / "picked-design.excalidraw";
  {
    auto d = launch();
    auto before = d->invoke("plugin:fs|write_text_file", {{"path", picked.string()}, {"contents", "x"}});
    EXPECT_TRUE(before.contains("error")) << before.dump();
    d->execute(
        "window.__picked = undefined;"
        "window.quillvane.invoke('plugin:dialog|save', {options: {title: 'Save Drawing', defaultPath: 'design.excalidraw'}})"
        ".then(p => { window.__picked = p; }, e => { window.__picked = 'ERR ' + e; });"
        "return true;");
    // The chooser's name field has the focus: type the whole path there.
    bool typed = false;
    for (int i = 0; i < 100 && !typed; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      typed = std::system("xdotool search --sync --limit 1 --name 'Save Drawing' windowfocus --sync >/dev/null 2>&1") == 0;
    }
    ASSERT_TRUE(typed) << "the save dialog did not appear";
    std::string keys = "xdotool key --clearmodifiers ctrl+a && xdotool type --delay 5 '" + picked.string() +
                       "' && xdotool key Return";
    ASSERT_EQ(std::system(keys.c_str()), 0);
    ASSERT_TRUE(d->wait_for("return window.__picked !== undefined", std::chrono::seconds(15)));
    EXPECT_EQ(d->execute("return window.__picked"), picked.string());
    ok(*d, "plugin:fs|write_text_file", {{"path", picked.string()}, {"contents", "{\"type\":\"excalidraw\"}"}});
  }
  auto d = launch();
  EXPECT_EQ(ok(*d, "plugin:fs|read_text_file", {{"path", picked.string()}}), "{\"type\":\"excalidraw\"}");
  std::ifstream in(picked);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "{\"type\":\"excalidraw\"}");
}

bool desktop_tools() { return std::getenv("DISPLAY") && std::system("command -v xdotool >/dev/null 2>&1") == 0; }

// Waits for the chooser titled `title` and answers it: a whole path typed into
// its name field, or Escape for an empty `path`.
::testing::AssertionResult answer_dialog(const std::string& title, const std::string& path) {
  bool focused = false;
  std::string find = "xdotool search --sync --limit 1 --name '" + title + "' windowfocus --sync >/dev/null 2>&1";
  for (int i = 0; i < 100 && !focused; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    focused = std::system(find.c_str()) == 0;
  }
  if (!focused) return ::testing::AssertionFailure() << "the dialog \"" << title << "\" did not appear";
  std::string keys = path.empty() ? "xdotool key Escape"
                                  : "xdotool key --clearmodifiers ctrl+a && xdotool type --delay 5 '" + path +
                                        "' && xdotool key Return";
  if (std::system(keys.c_str()) != 0) return ::testing::AssertionFailure() << "xdotool failed";
  return ::testing::AssertionSuccess();
}

// Starts a download of `bytes` from a blob: link, as the drawing canvas does,
// and collects the host's reports in window.__downloads.
void start_download(qvtest::WebDriver& d, const std::string& name, const std::vector<int>& bytes) {
  d.execute(
      "if (!window.__downloads) { window.__downloads = [];"
      "  window.addEventListener('quillvane-download', e => window.__downloads.push(e.detail)); }"
      "const a = document.createElement('a');"
      "a.href = URL.createObjectURL(new Blob([new Uint8Array(arguments[1])], {type: 'image/png'}));"
      "a.download = arguments[0]; document.body.appendChild(a); a.click(); a.remove(); return true;",
      json::array({name, bytes}));
}

json download_report(qvtest::WebDriver& d, std::size_t n) {
  if (!d.wait_for("return (window.__downloads || []).length >= " + std::to_string(n), std::chrono::seconds(15)))
    return json();
  return d.execute("return window.__downloads[" + std::to_string(n - 1) + "]");
}

bool exists_below(const fs::path& root, const std::string& name) {
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(root, fs::directory_options::skip_permission_denied, ec);
       it != fs::recursive_directory_iterator(); it.increment(ec))
    if (it->path().filename() == name) return true;
  return false;
}

TEST(FacilitiesInWindow, DownloadsAreSavedOnlyWhereTheUserPicks) {
  if (!desktop_tools()) GTEST_SKIP() << "needs an X display and xdotool";
  std::vector<int> bytes;
  for (int b = 0; b < 256; ++b) bytes.push_back(b);
  auto d = launch();

  // Saved: the chooser offers the page's name; the bytes land at the pick,
  // which the file operations may then read.
  auto picked = home() / "exports" / "scene.png";
  fs::create_directories(picked.parent_path());
  start_download(*d, "design-export.png", bytes);
  ASSERT_TRUE(answer_dialog("Save As", picked.string()));
  auto saved = download_report(*d, 1);
  EXPECT_EQ(saved, json({{"state", "saved"}, {"suggestedName", "design-export.png"}, {"path", picked.string()}}));
  std::ifstream in(picked, std::ios::binary);
  std::string written(std::istreambuf_iterator<char>(in), {});
  ASSERT_EQ(written.size(), 256u);
  for (int b = 0; b < 256; ++b) EXPECT_EQ(static_cast<unsigned char>(written[b]), b);
  auto back = d->invoke("plugin:fs|read_file", {{"path", picked.string()}});
  EXPECT_TRUE(back.contains("ok")) << back.dump();

  // Cancelled: reported, and the file appears nowhere.
  start_download(*d, "design-cancelled.svg", {60, 115, 118, 103, 47, 62});
  ASSERT_TRUE(answer_dialog("Save As", ""));
  EXPECT_EQ(download_report(*d, 2), json({{"state", "cancelled"}, {"suggestedName", "design-cancelled.svg"}}));
  EXPECT_FALSE(exists_below(home(), "design-cancelled.svg"));

  // A place that cannot take the file: reported as failed, with the reason.
  start_download(*d, "design-failed.png", bytes);
  ASSERT_TRUE(answer_dialog("Save As", "/proc/design-failed.png"));
  auto failed = download_report(*d, 3);
  EXPECT_EQ(failed.value("state", ""), "failed") << failed.dump();
  EXPECT_EQ(failed.value("path", ""), "/proc/design-failed.png") << failed.dump();
  EXPECT_EQ(failed.value("message", "").rfind("Could not save design-failed.png: failed to write /proc/design-failed.png: ", 0),
            0u)
      << failed.dump();
}

// Names written in Latin-1 on a UTF-8 system, picked in the real open dialog:
// directly, and through plainly named links to such a file and such a folder.
// Each pick is refused with an error that shows the bad bytes, nothing joins
// the persisted scopes, and the program goes on: it used to end with
// "[json.exception.type_error.316] invalid UTF-8 byte" thrown out of the
// dialog's callback.
TEST(FacilitiesInWindow, PicksThatAreNotUtf8AreRefusedAndTheProgramGoesOn) {
  if (!desktop_tools()) GTEST_SKIP() << "needs an X display and xdotool";
  const fs::path dir = home() / "latin1";
  fs::create_directories(dir / "caf\xe9");
  { std::ofstream(dir / "only\xe9.txt") << "latin-1 name"; }
  fs::create_symlink(dir / "only\xe9.txt", dir / "plain.txt");
  fs::create_directory_symlink(dir / "caf\xe9", dir / "plain-folder");
  const std::string real_dir = fs::canonical(dir).string();

  struct Case {
    const char* title;
    bool directory;
    std::string typed;  // UTF-8, as the user types it
    std::string error;
  };
  const std::vector<Case> cases = {
      {"Pick Latin1 File", false, (dir / "only\u00e9.txt").string(),
       "The path \"" + dir.string() + "/only\\xe9.txt\" is not valid UTF-8"},
      {"Pick Link To File", false, (dir / "plain.txt").string(),
       "The path \"" + (dir / "plain.txt").string() + "\" leads to \"" + real_dir +
           "/only\\xe9.txt\", which is not valid UTF-8"},
      {"Pick Link To Folder", true, (dir / "plain-folder").string(),
       "The path \"" + (dir / "plain-folder").string() + "\" leads to \"" + real_dir +
           "/caf\\xe9\", which is not valid UTF-8"},
  };

  // This launch's GLib reads file names as Latin-1, as on a system set up
  // that way: the "é" typed into the chooser is the one byte 0xE9 on disk.
  ::setenv("G_FILENAME_ENCODING", "ISO-8859-1", 1);
  auto d = launch();
  ::unsetenv("G_FILENAME_ENCODING");
  // xdotool types a character the keyboard map lacks by binding it to a
  // spare key for one press, and under Xvfb that press is sometimes lost
  // ("only.txt" arrives). Binding "é" to a spare key first avoids that where
  // xmodmap is installed; a pick that lost its "é" is made again.
  std::system("command -v xmodmap >/dev/null 2>&1 && xmodmap -e \"keycode $(xmodmap -pke | awk 'NF <= 3 {k = $2} "
              "END {print k}') = eacute\" >/dev/null 2>&1");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    json answer;
    for (int attempt = 0; attempt < 3; ++attempt) {
      d->execute(
          "window.__picked = undefined;"
          "window.quillvane.invoke('plugin:dialog|open', {options: {title: arguments[0], directory: arguments[1],"
          " recursive: arguments[1]}}).then(p => { window.__picked = {ok: p}; }, e => { window.__picked = {error: String(e)}; });"
          "return true;",
          json::array({c.title, c.directory}));
      ASSERT_TRUE(answer_dialog(c.title, c.typed));
      ASSERT_TRUE(d->wait_for("return window.__picked !== undefined", std::chrono::seconds(15)));
      answer = d->execute("return window.__picked");
      if (answer != json({{"ok", (dir / "only.txt").string()}})) break;
    }
    EXPECT_EQ(answer, json({{"error", c.error}}));
  }
  // A download saved through the link to the folder fails with the same
  // reason, and nothing is written there.
  start_download(*d, "scene.png", {137, 80, 78, 71});
  ASSERT_TRUE(answer_dialog("Save As", (dir / "plain-folder" / "scene.png").string()));
  EXPECT_EQ(download_report(*d, 1),
            json({{"state", "failed"},
                  {"suggestedName", "scene.png"},
                  {"message", "Could not save scene.png: The path \"" + (dir / "plain-folder" / "scene.png").string() +
                                  "\" leads to \"" + real_dir + "/caf\\xe9/scene.png\", which is not valid UTF-8"}}));
  EXPECT_FALSE(fs::exists(dir / "caf\xe9" / "scene.png"));

  // Still running, and nothing of those picks was granted or kept.
  EXPECT_EQ(ok(*d, "plugin:fs|write_text_file",
               {{"path", "after.txt"}, {"contents", "alive"}, {"options", {{"baseDir", "AppData"}}}}),
            nullptr);
  for (const char* p : {"plain.txt", "plain-folder/x.txt"}) {
    auto r = d->invoke("plugin:fs|read_text_file", {{"path", (dir / p).string()}});
    EXPECT_TRUE(r.contains("error")) << p << ": " << r.dump();
  }
  const char* data_home = std::getenv("XDG_DATA_HOME");
  const fs::path scope_file = (data_home ? fs::path(data_home) : home() / ".local" / "share") /
                              "com.quillvane.app.host" / "persisted-scope.json";
  std::error_code ec;
  if (fs::exists(scope_file, ec)) {
    std::ifstream in(scope_file);
    const std::string text(std::istreambuf_iterator<char>(in), {});
    EXPECT_TRUE(json::accept(text)) << "the scope file is no longer JSON";
    // Neither the links nor their targets, whole or with U+FFFD for the bad bytes.
    for (const char* refused : {"plain.txt", "plain-folder", "\xef\xbf\xbd", "\\ufffd"})
      EXPECT_EQ(text.find(refused), std::string::npos) << refused << " in " << text;
  }
}

}  // namespace
