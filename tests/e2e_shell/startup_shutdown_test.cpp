// Start-up and shut-down of the real program, as a user meets them: the
// first start creates the database, the page reads the system prompts, a
// close request writes both settings files, and a data folder that cannot be
// created ends the program through the "Database Error" dialog.
//
// Each test gives the program fresh data and log folders inside the private
// HOME of scripts/headless-env, so the tests do not depend on their order.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/default_settings.hpp"
#include "support/webdriver.hpp"
#include "support/files.hpp"
#include "x_server.hpp"

extern char** environ;

namespace {

using qvtest::env;
using qvtest::eventually;
using qvtest::read_text;
using qvtest::wait_until_program_ended;

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using nlohmann::json;
using qvtest::kDefaultPreferences;
using qvtest::kDefaultPrompts;

fs::perms mode_of(const fs::path& path) { return fs::status(path).permissions() & fs::perms::all; }

// Fresh XDG data and log folders for the programs a test starts; the
// programs (and WebKitWebDriver, which starts them) inherit them.
struct Folders {
  fs::path root;
  fs::path data() const { return root / "data" / "com.quillvane.app"; }
  fs::path log() const { return root / "state" / "com.quillvane.app" / "Quillvane.log"; }
  fs::path database() const { return data() / "quillvane.sqlite"; }
  fs::path preferences() const { return data() / "preferences.json"; }
  fs::path prompts() const { return data() / "system_prompts.json"; }
};

Folders fresh_folders() {
  std::string tmpl = env("HOME") + "/run-XXXXXX";
  if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  Folders f{tmpl};
  fs::create_directories(f.root / "state");
  ::setenv("XDG_DATA_HOME", (f.root / "data").c_str(), 1);
  ::setenv("XDG_STATE_HOME", (f.root / "state").c_str(), 1);
  return f;
}

// The program started directly (no driver), with its standard output and
// error kept in files, so its exit status and its lines can be read.
class Program {
 public:
  Program(const std::string& binary, const fs::path& dir, std::vector<std::string> args = {})
      : out_(dir / "stdout"), err_(dir / "stderr") {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<char*> argv{const_cast<char*>(binary.c_str())};
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    int rc = posix_spawn(&pid_, binary.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) throw std::runtime_error("cannot start " + binary);
  }
  ~Program() {
    if (!ended_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  pid_t pid() const { return pid_; }
  bool running() { return !reap(WNOHANG); }
  // The exit status (128 + signal for a killed program); nullopt while it still runs.
  std::optional<int> wait(std::chrono::milliseconds timeout) {
    if (!eventually([&] { return reap(WNOHANG); }, timeout)) return std::nullopt;
    return status_;
  }
  std::string out() const { return read_text(out_); }
  std::string err() const { return read_text(err_); }

 private:
  bool reap(int flags) {
    if (ended_) return true;
    int status = 0;
    if (::waitpid(pid_, &status, flags) != pid_) return false;
    ended_ = true;
    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return true;
  }

  fs::path out_, err_;
  pid_t pid_ = -1;
  bool ended_ = false;
  int status_ = -1;
};

// Runs xdotool with `args` to its end; true when it succeeded.
bool xdotool(std::vector<std::string> args) {
  args.insert(args.begin(), "xdotool");
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid;
  if (posix_spawnp(&pid, "xdotool", nullptr, nullptr, argv.data(), environ) != 0) return false;
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Waits for the program's window and then for its database to be ready;
// what the program logged and printed comes with a failure.
::testing::AssertionResult window_and_database_ready(e2e::XServer& x, Program& app, const Folders& f,
                                                     e2e::XServer::WindowId& window) {
  window = x.wait_for_window(app.pid(), "Quillvane", 30s);
  if (window == 0) return ::testing::AssertionFailure() << "no window\n" << read_text(f.log()) << app.err();
  const std::string done = "[app_lib::db::connection][INFO] Database initialization completed successfully\n";
  if (!eventually([&] { return read_text(f.log()).find(done) != std::string::npos; }, 30s))
    return ::testing::AssertionFailure() << "the database was not ready\n" << read_text(f.log()) << app.err();
  return ::testing::AssertionSuccess();
}

class StartupShutdown : public ::testing::Test {
 protected:
  void SetUp() override {
    // Never against the real HOME: the program writes into its data folders.
    ASSERT_FALSE(env("QV_HEADLESS_ROOT").empty()) << "run through scripts/headless-env";
    ASSERT_TRUE(wait_until_program_ended()) << "an earlier program is still running";
    folders_ = fresh_folders();
  }

  Folders folders_;
};

TEST_F(StartupShutdown, FirstStartCreatesTheDatabaseAnswersThePromptsAndSavesOnClose) {
  const Folders& f = folders_;
  ASSERT_FALSE(fs::exists(f.data()));
  {
    qvtest::WebDriver d(qvtest::app_binary());
    ASSERT_TRUE(d.wait_for_page());

    // The page sees the answer with the record's key order.
    json answer = d.execute_async(R"JS(
      const done = arguments[0];
      window.quillvane.invoke('get_system_prompts', {}).then(
        (v) => done(JSON.stringify(v)), (e) => done('rejected: ' + String(e)));
    )JS");
    EXPECT_EQ(answer, nlohmann::ordered_json::parse(kDefaultPrompts).dump());

    // The database was made before the first command was served.
    ASSERT_TRUE(fs::is_regular_file(f.database()));
    EXPECT_EQ(read_text(f.database()).substr(0, 16), std::string("SQLite format 3\0", 16));

    // Loading wrote nothing: the settings files come with the first close.
    EXPECT_FALSE(fs::exists(f.preferences()));
    EXPECT_FALSE(fs::exists(f.prompts()));

    // The state was loaded (with logging running) before the database start-up.
    std::string log = read_text(f.log());
    auto defaults = log.find("[app_lib::app_state][INFO] Creating default preferences\n");
    auto prompts = log.find("[app_lib::app_state][INFO] Creating default system prompts\n");
    auto clients = log.find("[app_lib::app_state][INFO] Successfully initialized LLM client with 3 configurations\n");
    auto db_start = log.find("[app_lib::db::connection][INFO] Database initialized at: " + f.database().string() + "\n");
    auto db_done = log.find("[app_lib::db::connection][INFO] Database initialization completed successfully\n");
    ASSERT_NE(defaults, std::string::npos) << log;
    ASSERT_NE(prompts, std::string::npos) << log;
    ASSERT_NE(clients, std::string::npos) << log;
    ASSERT_NE(db_start, std::string::npos) << log;
    ASSERT_NE(db_done, std::string::npos) << log;
    EXPECT_LT(defaults, prompts) << log;
    EXPECT_LT(prompts, clients) << log;
    EXPECT_LT(clients, db_start) << log;
    EXPECT_LT(db_start, db_done) << log;
    EXPECT_EQ(log.find("Failed to parse"), std::string::npos) << log;

    // Ending the session closes the view, and with it the window.
    d.end_session();
  }
  ASSERT_TRUE(wait_until_program_ended());

  ASSERT_TRUE(fs::is_regular_file(f.preferences()));
  ASSERT_TRUE(fs::is_regular_file(f.prompts()));
  EXPECT_EQ(read_text(f.preferences()), kDefaultPreferences);
  EXPECT_EQ(read_text(f.prompts()), kDefaultPrompts);
  for (const auto& file : {f.preferences(), f.prompts()})
    EXPECT_EQ(mode_of(file), fs::perms::owner_read | fs::perms::owner_write) << file;
  // Nothing is left over from the atomic replacement.
  for (const auto& entry : fs::directory_iterator(f.data())) {
    std::string name = entry.path().filename().string();
    EXPECT_TRUE(name == "preferences.json" || name == "system_prompts.json" || name.starts_with("quillvane.sqlite") ||
                entry.is_directory())
        << name;
  }
}

// Closing the window as a user does (the window manager's close request)
// saves the state and ends the program with status 0; the next start reads
// the saved files back without falling back to the defaults. The first
// start, in a home without the program's folders, makes its data folder
// (and the web view's folder in it) private from the start, under the usual
// mask of a desktop session, so it has nothing to tighten and says nothing.
TEST_F(StartupShutdown, UserCloseSavesAndEndsWithStatusZeroAndTheNextStartReadsTheFiles) {
  const Folders& f = folders_;
  ASSERT_FALSE(fs::exists(f.data().parent_path()));
  qvtest::ScopedUmask mask(022);  // a desktop session's, which the program inherits
  e2e::XServer x;
  for (int run = 1; run <= 2; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    fs::path dir = f.root / ("run" + std::to_string(run));
    fs::create_directories(dir);
    auto log_before = fs::exists(f.log()) ? fs::file_size(f.log()) : 0;

    Program app(qvtest::app_binary(), dir);
    const std::string done = "[app_lib::db::connection][INFO] Database initialization completed successfully\n";
    ASSERT_TRUE(eventually([&] { return read_text(f.log()).find(done, log_before) != std::string::npos; }, 60s))
        << read_text(f.log()) << app.err();
    e2e::XServer::WindowId window = x.wait_for_window(app.pid(), "Quillvane", 30s);
    ASSERT_NE(window, 0u);
    EXPECT_TRUE(app.running());

    x.request_close(window);
    ASSERT_TRUE(eventually([&] { return fs::exists(f.preferences()) && fs::exists(f.prompts()); }, 15s))
        << "the close request saved nothing";
    auto status = app.wait(15s);
    ASSERT_TRUE(status.has_value()) << "the program did not end after its window was closed";
    EXPECT_EQ(*status, 0) << app.err();

    std::string out = app.out();
    EXPECT_NE(out.find("Database path: " + f.database().string() + "\n"), std::string::npos) << out;
    EXPECT_NE(out.find("Successfully connected to SQLite version: "), std::string::npos) << out;

    EXPECT_EQ(read_text(f.preferences()), kDefaultPreferences);
    EXPECT_EQ(read_text(f.prompts()), kDefaultPrompts);

    std::string log = read_text(f.log()).substr(log_before);
    bool defaults_used = log.find("Creating default preferences") != std::string::npos;
    bool prompts_default = log.find("Creating default system prompts") != std::string::npos;
    EXPECT_EQ(defaults_used, run == 1) << log;
    EXPECT_EQ(prompts_default, run == 1) << log;
    EXPECT_EQ(log.find("Failed to parse"), std::string::npos) << log;
    EXPECT_EQ(log.find("[ERROR]"), std::string::npos) << log;
    EXPECT_EQ(log.find("[app_lib::db::private_storage]"), std::string::npos) << log;
    EXPECT_EQ(mode_of(f.data()), fs::perms::owner_all);
    EXPECT_EQ(mode_of(f.data() / "webview"), fs::perms::owner_all);
  }
}

// Every file the program reads at start, with something in its place that
// once held the start back (a FIFO waited for a writer for ever, a link to
// /dev/zero read until memory ran out) or that the next save used to write
// over (damaged bytes): the window opens in the usual time all the same,
// each of them is kept beside its file's place with an ERROR record, and
// the close writes new files instead of writing into or through them.
TEST_F(StartupShutdown, WhatSitsInPlaceOfAFileReadAtStartIsKeptBesideAndTheWindowOpens) {
  e2e::XServer x;
  struct Kind {
    const char* name;
    std::function<void(const fs::path&)> make;
    std::function<void(const fs::path&)> check_kept;
  };
  const std::string damaged = "{\"completions\": {\"temperature\": 0.5,}\n";
  const Kind kinds[] = {
      {"FIFO", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); },
       [](const fs::path& k) { EXPECT_TRUE(fs::is_fifo(fs::symlink_status(k))) << k; }},
      {"link to /dev/zero", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); },
       [](const fs::path& k) { EXPECT_EQ(fs::read_symlink(k), "/dev/zero"); }},
      {"damaged bytes", [&](const fs::path& p) { std::ofstream(p, std::ios::binary) << damaged; },
       [&](const fs::path& k) { EXPECT_EQ(read_text(k), damaged) << k; }},
  };
  for (const auto& kind : kinds) {
    SCOPED_TRACE(kind.name);
    ASSERT_TRUE(wait_until_program_ended());
    Folders f = fresh_folders();
    const fs::path scopes = f.data().parent_path() / "com.quillvane.app.host" / "persisted-scope.json";
    const std::vector<fs::path> files = {f.preferences(), f.prompts(), scopes};
    for (const auto& file : files) {
      fs::create_directories(file.parent_path());
      kind.make(file);
    }

    Program app(qvtest::app_binary(), f.root);
    e2e::XServer::WindowId window = 0;
    ASSERT_TRUE(window_and_database_ready(x, app, f, window));

    std::string log = read_text(f.log());
    std::vector<fs::path> kept;
    for (const auto& file : files) {
      const std::string record = "][ERROR] Kept the damaged file " + file.string() + " as " + file.string() + ".damaged-";
      auto at = log.find(record);
      ASSERT_NE(at, std::string::npos) << log;
      auto from = at + record.size() - (file.string().size() + 9);
      kept.push_back(log.substr(from, log.find(' ', from) - from));
      EXPECT_FALSE(fs::exists(fs::symlink_status(file))) << file;
    }
    EXPECT_NE(log.find("[app_lib::app_state][INFO] Creating default preferences\n"), std::string::npos) << log;
    EXPECT_NE(log.find("[app_lib::app_state][INFO] Creating default system prompts\n"), std::string::npos) << log;

    x.request_close(window);
    auto status = app.wait(15s);
    ASSERT_TRUE(status.has_value()) << "the program did not end after its window was closed";
    EXPECT_EQ(*status, 0) << app.err();

    // The close wrote new settings files; what sat there is kept as it was.
    EXPECT_EQ(read_text(f.preferences()), kDefaultPreferences);
    EXPECT_EQ(read_text(f.prompts()), kDefaultPrompts);
    for (const auto& file : {f.preferences(), f.prompts()}) EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(file)));
    for (const auto& k : kept) kind.check_kept(k);
  }
}

// Settings kept in a dotfiles folder and linked into place (one link
// absolute, the others relative): the program starts on them, not on the
// defaults, and the close writes through the links into the user's files
// (private, as every settings file) and leaves the links as they were.
TEST_F(StartupShutdown, SettingsKeptAsLinksAreReadAndTheCloseWritesThroughThem) {
  e2e::XServer x;
  ASSERT_TRUE(wait_until_program_ended());
  Folders f = fresh_folders();
  const fs::path dotfiles = f.root / "dotfiles";
  const fs::path scopes = f.data().parent_path() / "com.quillvane.app.host" / "persisted-scope.json";
  fs::create_directories(dotfiles);
  fs::create_directories(f.data());
  fs::create_directories(scopes.parent_path());
  std::string prefs = kDefaultPreferences;
  const std::string temperature = "\"temperature\": 0.7,";
  prefs.replace(prefs.find(temperature), temperature.size(), "\"temperature\": 0.25,");
  const std::string prompts = R"([
  {
    "id": "mine",
    "name": "Mine",
    "prompt": "You are mine.",
    "description": "kept in dotfiles"
  }
])";
  const std::string picked = R"({"entries": [{"path": ")" + (f.root / "Projects").string() + R"(", "pattern": "*"}]})";
  std::ofstream(dotfiles / "preferences.json", std::ios::binary) << prefs;
  std::ofstream(dotfiles / "system_prompts.json", std::ios::binary) << prompts;
  std::ofstream(dotfiles / "persisted-scope.json", std::ios::binary) << picked;
  for (const auto& e : fs::directory_iterator(dotfiles))
    fs::permissions(e.path(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                  fs::perms::others_read);
  fs::create_symlink(dotfiles / "preferences.json", f.preferences());
  fs::create_symlink(fs::relative(dotfiles / "system_prompts.json", f.data()), f.prompts());
  fs::create_symlink(fs::relative(dotfiles / "persisted-scope.json", scopes.parent_path()), scopes);
  const std::vector<std::pair<fs::path, fs::path>> links = {{f.preferences(), fs::read_symlink(f.preferences())},
                                                            {f.prompts(), fs::read_symlink(f.prompts())},
                                                            {scopes, fs::read_symlink(scopes)}};

  Program app(qvtest::app_binary(), f.root);
  e2e::XServer::WindowId window = 0;
  ASSERT_TRUE(window_and_database_ready(x, app, f, window));
  x.request_close(window);
  auto status = app.wait(15s);
  ASSERT_TRUE(status.has_value()) << "the program did not end after its window was closed";
  EXPECT_EQ(*status, 0) << app.err();

  const std::string log = read_text(f.log());
  EXPECT_EQ(log.find("Creating default"), std::string::npos) << log;
  EXPECT_EQ(log.find("[ERROR]"), std::string::npos) << log;
  for (const auto& [link, target] : links) {
    ASSERT_TRUE(fs::is_symlink(link)) << link;
    EXPECT_EQ(fs::read_symlink(link), target) << link;
  }
  // The close wrote the settings files through their links (the scope file
  // is written by a pick only).
  EXPECT_EQ(read_text(dotfiles / "preferences.json"), prefs);
  EXPECT_EQ(read_text(dotfiles / "system_prompts.json"), prompts);
  EXPECT_EQ(mode_of(dotfiles / "preferences.json"), fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(mode_of(dotfiles / "system_prompts.json"), fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(read_text(dotfiles / "persisted-scope.json"), picked);
  std::vector<std::string> in_dotfiles;
  for (const auto& e : fs::directory_iterator(dotfiles)) in_dotfiles.push_back(e.path().filename().string());
  std::sort(in_dotfiles.begin(), in_dotfiles.end());
  EXPECT_EQ(in_dotfiles, (std::vector<std::string>{"persisted-scope.json", "preferences.json", "system_prompts.json"}));
}

// A data folder that cannot be created (its path leads through a file) stops
// the program at start-up: the error record, the modal "Database Error"
// dialog that waits for the user, then the line on standard error and a
// non-zero exit. The same whether a user starts the program or
// WebKitWebDriver does (with its own, in-memory web-view data).
TEST_F(StartupShutdown, DataFolderThatCannotBeCreatedEndsThroughTheDatabaseErrorDialog) {
  const std::vector<std::vector<std::string>> launches = {{}, {"--automation"}};
  e2e::XServer x;
  for (const auto& args : launches) {
    SCOPED_TRACE(args.empty() ? "plain launch" : "launch with " + args[0]);
    ASSERT_TRUE(wait_until_program_ended());
    Folders f = fresh_folders();
    // The data home itself is sound (the web view's sandbox reads it); only
    // the program's own folder in it leads through a file.
    fs::path blocker = f.root / "not-a-folder";
    std::ofstream(blocker) << "a file where a folder belongs\n";
    fs::create_directories(f.data().parent_path());
    fs::create_directory_symlink(blocker / "data", f.data());

    Program app(qvtest::app_binary(), f.root, args);
    e2e::XServer::WindowId dialog = x.wait_for_window(app.pid(), "Database Error", 60s);
    ASSERT_NE(dialog, 0u) << read_text(f.log()) << app.err();

    // The dialog waits for the user: the program has not gone on meanwhile.
    std::this_thread::sleep_for(1s);
    EXPECT_TRUE(app.running()) << app.err();
    EXPECT_EQ(app.err().find("Cannot continue without database"), std::string::npos) << app.err();
    std::string log = read_text(f.log());
    EXPECT_NE(log.find("[app_lib][ERROR] Database initialization failed: Failed to create app data directory: "),
              std::string::npos)
        << log;
    EXPECT_EQ(log.find("Database initialization completed successfully"), std::string::npos) << log;

    // Dismissed with the keyboard, as a user would.
    x.focus(dialog);
    ASSERT_TRUE(xdotool({"key", "Return"}));
    auto status = app.wait(30s);
    ASSERT_TRUE(status.has_value()) << "the program did not end after the dialog was dismissed";
    EXPECT_NE(*status, 0);
    EXPECT_LT(*status, 128) << "ended by a signal, not by the failure path";
    std::string err = app.err();
    EXPECT_NE(err.find("Cannot continue without database: Failed to create app data directory\n"), std::string::npos)
        << err;
    EXPECT_TRUE(fs::is_regular_file(blocker));
  }
}

}  // namespace
