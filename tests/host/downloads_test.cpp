/*
 * Checks the download helpers: the file name offered for a page's suggested name, and the JSON
 * report and page event script built from a download's outcome. It also checks place_download,
 * which moves a finished part file to the chosen path and reports a failure as the system's
 * reason.
 */
#include "host/downloads.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>

#include "support/temp_dir.hpp"

namespace {

// Only the part after the last slash or backslash is kept. When that part is empty or "..", or
// holds a line break, "download" is offered instead.
TEST(Downloads, OfferedFileNameIsTheLastComponentOfTheSuggestion) {
  struct Case {
    const char* suggested;
    const char* offered;
  } cases[] = {
      {"design-2026-01-01T10-00-00-000Z.svg", "design-2026-01-01T10-00-00-000Z.svg"},
      {"../../.bashrc", ".bashrc"},
      {"/etc/passwd", "passwd"},
      {"a\\b\\scene.excalidraw", "scene.excalidraw"},
      {"", "download"},
      {"..", "download"},
      {"dir/", "download"},
      {"bad\nname.png", "download"},
      {"Plan A.png", "Plan A.png"},
  };
  for (const auto& c : cases) EXPECT_EQ(host::download_file_name(c.suggested), c.offered) << c.suggested;
}

TEST(Downloads, ReportCarriesOnlyTheKeysOfItsState) {
  using host::DownloadState;
  EXPECT_EQ(host::download_report_json({DownloadState::Saved, "a.png", "/home/u/a.png", std::nullopt}).dump(),
            R"({"state":"saved","suggestedName":"a.png","path":"/home/u/a.png"})");
  EXPECT_EQ(host::download_report_json({DownloadState::Cancelled, "a.png", std::nullopt, std::nullopt}).dump(),
            R"({"state":"cancelled","suggestedName":"a.png"})");
  EXPECT_EQ(host::download_report_json({DownloadState::Failed, "a.png", "/x/a.png", "disk full"}).dump(),
            R"({"state":"failed","suggestedName":"a.png","path":"/x/a.png","message":"disk full"})");
}

TEST(Downloads, EventScriptIsAsciiWhateverThePathHolds) {
  auto script = host::download_event_script(
      {host::DownloadState::Saved, "é\u2028.png", std::string("/tmp/\xff\"</script>.png"), std::nullopt});
  EXPECT_EQ(script.rfind("window.dispatchEvent(new CustomEvent(\"quillvane-download\", {detail: {", 0), 0u) << script;
  for (char c : script) EXPECT_LT(static_cast<unsigned char>(c), 0x80) << script;
  EXPECT_NE(script.find(R"(\u00e9\u2028.png)"), std::string::npos) << script;
  EXPECT_NE(script.find(R"(\ufffd\"</script>.png)"), std::string::npos) << script;
}

}  // namespace

namespace {

namespace fs = std::filesystem;

std::string read_all(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(Downloads, PlacedAtThePickOrFailingWithTheSystemsReason) {
  qvtest::TempDir tmp;
  // Each case gets a fresh part file, since place_download removes it whether it succeeds or not.
  auto part = [&] {
    auto p = tmp.path() / "download.part";
    // The length is given because the content holds a NUL byte.
    std::ofstream(p, std::ios::binary) << std::string("\x89PNG\0\xff", 6);
    return p;
  };
  { std::ofstream(tmp.path() / "existing.png") << "an older, longer export"; }
  { std::ofstream(tmp.path() / "plain-file") << "x"; }
  // A FIFO as target checks that only regular files are written to.
  ASSERT_EQ(::mkfifo((tmp.path() / "pipe").c_str(), 0600), 0);
  struct Case {
    fs::path to;
    const char* reason;  // nullptr: written
  } cases[] = {
      {tmp.path() / "new.png", nullptr},
      {tmp.path() / "existing.png", nullptr},
      {tmp.path() / "missing-folder" / "a.png", "No such file or directory"},
      {tmp.path() / "plain-file" / "a.png", "Not a directory"},
      {tmp.path(), "Is a directory"},
      {tmp.path() / "pipe", "not a regular file"},
  };
  for (const auto& c : cases) {
    auto from = part();
    auto err = host::place_download(from, c.to);
    // The part file is gone after every case, the failed ones included.
    EXPECT_FALSE(fs::exists(from)) << c.to;
    if (!c.reason) {
      EXPECT_FALSE(err) << *err;
      // For existing.png this also shows that the longer old text is gone entirely, not partly
      // overwritten.
      EXPECT_EQ(read_all(c.to), std::string("\x89PNG\0\xff", 6)) << c.to;
    } else {
      ASSERT_TRUE(err) << c.to;
      // The reason is the system's error text, except for the FIFO target, which has its own
      // message.
      EXPECT_EQ(*err, "failed to write " + c.to.string() + ": " + c.reason);
    }
  }
}

}  // namespace
