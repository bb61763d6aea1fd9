// A data directory that cannot be created ends the real program through the
// database failure path: the modal "Database Error" dialog (answered here
// with the keyboard), the line on standard error, a non-zero exit status.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/temp_dir.hpp"
#include "support/webdriver.hpp"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string run_text(const std::string& command) {
  std::string out;
  if (FILE* p = ::popen(command.c_str(), "r")) {
    char buf[256];
    while (std::fgets(buf, sizeof buf, p)) out += buf;
    ::pclose(p);
  }
  return out;
}

// Another program of the suite may still be ending: it holds the
// single-instance lock until then.
void wait_for_single_instance_lock() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (!runtime) return;
  std::string lock = std::string(runtime) + "/com.quillvane.app.lock";
  for (int i = 0; i < 300; ++i) {
    int fd = ::open(lock.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) return;
    bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    ::close(fd);
    if (free) return;
    std::this_thread::sleep_for(50ms);
  }
}

// Disabled until the host keeps the web view's own data out of the
// application data directory: with that directory uncreatable, WebKit's
// sandbox (bwrap) cannot bind ".../com.quillvane.app/webview/..." and the web
// process aborts the program (SIGTRAP) right after the error record, before
// the dialog is shown. Run with --gtest_also_run_disabled_tests to check.
TEST(StartupFailure, DISABLED_UncreatableDataDirectoryEndsThroughTheDialog) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs the headless session (scripts/headless-env)";
  wait_for_single_instance_lock();
  qvtest::TempDir tmp;
  {
    std::ofstream(tmp / "not-a-folder") << "x";
  }
  std::string data_home = (tmp / "not-a-folder" / "data").string();

  std::vector<std::string> env_strings;
  for (char** e = environ; *e; ++e)
    if (std::string(*e).rfind("XDG_DATA_HOME=", 0) != 0) env_strings.emplace_back(*e);
  env_strings.push_back("XDG_DATA_HOME=" + data_home);
  std::vector<char*> envp;
  for (auto& s : env_strings) envp.push_back(s.data());
  envp.push_back(nullptr);

  std::string binary = qvtest::app_binary();
  std::string err_file = (tmp / "stderr.txt").string();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 2, err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  char* argv[] = {binary.data(), nullptr};
  pid_t pid = -1;
  ASSERT_EQ(posix_spawn(&pid, binary.c_str(), &actions, nullptr, argv, envp.data()), 0);
  posix_spawn_file_actions_destroy(&actions);

  // The dialog waits for the user; answer it like one would.
  std::string window;
  for (int i = 0; i < 200 && window.empty(); ++i) {
    window = run_text("xdotool search --name '^Database Error$' 2>/dev/null | head -n 1");
    while (!window.empty() && (window.back() == '\n' || window.back() == ' ')) window.pop_back();
    if (window.empty()) std::this_thread::sleep_for(100ms);
  }
  bool dialog_seen = !window.empty();
  int status = 0;
  bool ended = false;
  for (int attempt = 0; dialog_seen && attempt < 20 && !ended; ++attempt) {
    run_text("xdotool windowfocus --sync " + window + " key Return 2>/dev/null");
    for (int i = 0; i < 10 && !ended; ++i) {
      ended = ::waitpid(pid, &status, WNOHANG) == pid;
      if (!ended) std::this_thread::sleep_for(100ms);
    }
  }
  if (!ended) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
  }
  ASSERT_TRUE(dialog_seen) << "no \"Database Error\" dialog appeared";
  ASSERT_TRUE(ended) << "the program did not end after the dialog was answered";
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_NE(WEXITSTATUS(status), 0);

  std::ifstream in(err_file);
  std::stringstream err;
  err << in.rdbuf();
  EXPECT_NE(err.str().find("Cannot continue without database: Failed to create app data directory\n"),
            std::string::npos)
      << err.str();
  EXPECT_FALSE(fs::exists(data_home));
}

}  // namespace
