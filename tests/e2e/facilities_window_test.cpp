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
  EXPECT_TRUE(d->wait_for("return document.readyState === 'complete' && !!window.quillvane"));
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

}  // namespace
