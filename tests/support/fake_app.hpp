// A host::App without a window for tests of facilities and commands: real
// directories (under a temporary folder), a real facility registry, and
// dialogs that answer from a script and record what was shown.
#pragma once
#include <deque>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "host/app.hpp"

namespace qvtest {

// One recorded dialog. question is true for ask(), which also records its button labels; message()
// leaves the labels empty.
struct ShownDialog {
  std::string title, text;
  host::MessageKind kind;
  bool question = false;
  std::string ok_label, cancel_label;
};

// Every member function locks mu, so facilities running on other threads can show dialogs while a
// test reads snapshot().
class FakeDialogs : public host::Dialogs {
 public:
  void message(const std::string& title, const std::string& text, host::MessageKind kind) override {
    std::lock_guard lock(mu);
    shown.push_back({title, text, kind, false, "", ""});
  }
  // Records the question, then answers with the next scripted value. Once the script is used up
  // every answer is false, as if the user cancelled.
  bool ask(const std::string& title, const std::string& text, const std::string& ok_label,
           const std::string& cancel_label, host::MessageKind kind) override {
    std::lock_guard lock(mu);
    shown.push_back({title, text, kind, true, ok_label, cancel_label});
    if (answers.empty()) return false;
    bool a = answers.front();
    answers.pop_front();
    return a;
  }
  // Returns a copy taken under the lock, so the test can inspect it while dialogs keep arriving.
  std::vector<ShownDialog> snapshot() {
    std::lock_guard lock(mu);
    return shown;
  }
  std::mutex mu;
  std::vector<ShownDialog> shown;
  std::deque<bool> answers;  // for ask(); false when empty
};

// The context and directories are fixed at construction. State and facility registries are real
// objects owned by the fake.
class FakeApp : public host::App {
 public:
  FakeApp(host::AppContext ctx, host::AppDirs dirs) : ctx_(std::move(ctx)), dirs_(std::move(dirs)) {}
  const host::AppContext& context() const override { return ctx_; }
  const host::AppDirs& dirs() const override { return dirs_; }
  host::StateRegistry& state() override { return state_; }
  host::Dialogs& dialogs() override { return fake_dialogs; }
  host::FacilityRegistry& facilities() override { return facilities_; }
  // There are no windows, so every label yields null.
  host::Window* window(std::string_view) override { return nullptr; }
  // Records the code instead of ending the process. -1 means exit() was never called.
  void exit(int code) override { exit_code = code; }
  void set_download_handler(std::shared_ptr<host::DownloadHandler> handler) override {
    download_handler = std::move(handler);
  }

  FakeDialogs fake_dialogs;
  std::shared_ptr<host::DownloadHandler> download_handler;
  int exit_code = -1;

 private:
  host::AppContext ctx_;
  host::AppDirs dirs_;
  host::StateRegistry state_;
  host::FacilityRegistry facilities_;
};

// Directories of an application "com.quillvane.app" below `root`.
inline host::AppDirs dirs_under(const std::filesystem::path& root) {
  // local_data is the same folder as data. Config, cache and log each sit under their own subtree
  // of root.
  host::AppDirs d;
  d.data = root / "share" / "com.quillvane.app";
  d.local_data = d.data;
  d.config = root / "config" / "com.quillvane.app";
  d.cache = root / "cache" / "com.quillvane.app";
  d.log = root / "state" / "com.quillvane.app";
  return d;
}

}  // namespace qvtest
