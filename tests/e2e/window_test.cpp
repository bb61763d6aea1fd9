// The program's window as a user gets it: opened by WebKitWebDriver, which
// launches the real executable under a private X server and session bus.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>

#include "host/asset_table.hpp"
#include "support/webdriver.hpp"
#include "support/window_suite.hpp"
#include "support/files.hpp"

extern char** environ;

namespace {

using nlohmann::json;

const std::string kOrigin = "quillvane://localhost";

using qvtest::wait_until_program_ended;
// One program for the whole suite: starting the window is the slow part.
class Window : public qvtest::WindowSuite<Window> {
 protected:
  static void TearDownTestSuite() {
    WindowSuite::TearDownTestSuite();
    EXPECT_TRUE(wait_until_program_ended());
  }
};

// Runs the program to its end with its standard output and error into `output`.
int run_program(const std::string& binary, const std::string& output) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  pid_t pid;
  char* argv[] = {const_cast<char*>(binary.c_str()), nullptr};
  int rc = posix_spawn(&pid, binary.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::uintmax_t size_or_zero(const std::string& path) {
  std::error_code ec;
  auto n = std::filesystem::file_size(path, ec);
  return ec ? 0 : n;
}

TEST_F(Window, OpensAt1200By800ShowingThePageFromTheAssetScheme) {
  auto rect = d().window_rect();
  EXPECT_EQ(rect.width, 1200);
  EXPECT_EQ(rect.height, 800);
  EXPECT_EQ(d().execute("return location.origin").get<std::string>(), kOrigin);
  EXPECT_TRUE(d().execute("return document.getElementById('root') !== null").get<bool>());
  EXPECT_EQ(d().execute("return document.documentElement.lang").get<std::string>(), "en");

  std::string png = d().screenshot_png();
  ASSERT_GT(png.size(), 8u);
  EXPECT_EQ(png.substr(1, 3), "PNG");
  if (const char* dir = std::getenv("QV_E2E_SCREENSHOT_DIR")) {
    FILE* f = std::fopen((std::string(dir) + "/window.png").c_str(), "wb");
    if (f) {
      std::fwrite(png.data(), 1, png.size(), f);
      std::fclose(f);
    }
  }
}

TEST_F(Window, HtmlAnswersCarryThePolicyWithScriptHashes) {
  json csp = d().execute_async(R"JS(
    const done = arguments[0];
    fetch('/index.html').then(r => done(r.headers.get('content-security-policy')), e => done(String(e)));
  )JS");
  ASSERT_TRUE(csp.is_string());
  std::string policy = csp.get<std::string>();
  auto at = policy.find("script-src");
  ASSERT_NE(at, std::string::npos) << policy;
  std::string script_src = policy.substr(at, policy.find(';', at) - at);
  // One source per script of the embedded table plus the page's own.
  const host::AssetTable& table = host::embedded_assets();
  std::size_t sources = 0;
  for (auto p = script_src.find("'sha256-"); p != std::string::npos; p = script_src.find("'sha256-", p + 1)) ++sources;
  EXPECT_EQ(sources, table.script_hash_count + table.page_hash_count) << policy;
  for (std::size_t i = 0; i < table.script_hash_count; ++i)
    EXPECT_NE(script_src.find(table.script_hashes[i]), std::string::npos) << table.script_hashes[i];
  for (std::size_t i = 0; i < table.page_hash_count; ++i)
    EXPECT_NE(script_src.find(table.page_hashes[i]), std::string::npos) << table.page_hashes[i];
  // Other directives are left as configured.
  EXPECT_NE(policy.find("default-src 'self'"), std::string::npos) << policy;
}

TEST_F(Window, DeepPathLoadsThePage) {
  json page = d().execute_async(R"JS(
    const done = arguments[0];
    fetch('/items/code-snippet').then(r => r.text().then(t => done({status: r.status, type: r.headers.get('content-type'), root: t.includes('id="root"')})),
                                      e => done({error: String(e)}));
  )JS");
  EXPECT_EQ(page.value("status", 0), 200) << page.dump();
  EXPECT_TRUE(page.value("root", false)) << page.dump();
  EXPECT_EQ(page.value("type", json()), "text/html") << page.dump();

  d().navigate(kOrigin + "/items/code-snippet");
  // The interface may move on to another route at once (the sign-in screen),
  // so ask which address the document itself was loaded from.
  ASSERT_TRUE(d().wait_for(
      "const nav = performance.getEntriesByType('navigation')[0];"
      "return document.readyState === 'complete' && !!nav && new URL(nav.name).pathname === '/items/code-snippet'"));
  EXPECT_TRUE(d().execute("return document.getElementById('root') !== null").get<bool>());
  EXPECT_TRUE(d().execute("return typeof window.quillvane.invoke === 'function'").get<bool>());
  d().navigate(kOrigin + "/");
  ASSERT_TRUE(d().wait_for_page());
}

TEST_F(Window, UnknownCommandIsRejectedWithAPlainText) {
  json answer = d().invoke("nope");
  EXPECT_EQ(answer.value("error", ""), "Command nope not found") << answer.dump();
  EXPECT_EQ(answer.value("type", ""), "string");
  // Names are compared whole.
  EXPECT_EQ(d().invoke("Login").value("error", ""), "Command Login not found");
  EXPECT_EQ(d().invoke("login ").value("error", ""), "Command login  not found");
}

TEST_F(Window, MalformedMessagesAreRejectedAndThePageGoesOn) {
  struct Case {
    const char* call;
    const char* expected_start;
  };
  const Case cases[] = {
      {"window.quillvane.invoke(42, {})", "invalid message: the command name"},
      {"window.quillvane.invoke('', {})", "invalid message: the command name"},
      {"window.quillvane.invoke('nope', [1, 2])", "invalid message: the arguments of nope must be an object"},
      {"window.quillvane.invoke('nope', 'text')", "invalid message: the arguments of nope must be an object"},
      {"(() => { const a = {}; a.self = a; return window.quillvane.invoke('nope', a); })()",
       "invalid message: the arguments cannot be written as JSON"},
      // Posted past the shim: the answer is the reply's text, a rejection's
      // text marked and written as a JSON string.
      {"window.webkit.messageHandlers.quillvane.postMessage('{not json').then(a => a, e => e.message)",
       "\x01" "E:\"invalid message: "},
      {"window.webkit.messageHandlers.quillvane.postMessage(JSON.stringify({key: 'guess', name: 'nope', args: {}}))"
       ".then(a => a, e => e.message)",
       "\x01" "E:\"invalid message: not sent by this application's page\""},
  };
  for (const auto& c : cases) {
    json answer = d().execute_async(std::string("const done = arguments[0]; Promise.resolve(") + c.call +
                                    ").then(v => done({value: v}), e => done({error: e, type: typeof e}));");
    std::string text = answer.contains("error") ? answer["error"].get<std::string>()
                                                : answer.value("value", json()).dump();
    if (answer.contains("value") && answer["value"].is_string()) text = answer["value"].get<std::string>();
    EXPECT_EQ(text.rfind(c.expected_start, 0), 0u) << c.call << " -> " << answer.dump();
  }
  // Still answering.
  EXPECT_EQ(d().invoke("plugin:app|version").value("ok", json()), "0.1.31");
}

TEST_F(Window, ApplicationInformation) {
  EXPECT_EQ(d().invoke("plugin:app|name").value("ok", json()), "Quillvane");
  EXPECT_EQ(d().invoke("plugin:app|version").value("ok", json()), "0.1.31");
  EXPECT_EQ(d().invoke("plugin:app|identifier").value("ok", json()), "com.quillvane.app");
}

TEST_F(Window, FetchToAnOutsideHostNotInConnectSrcIsRefused) {
  // Refused by the policy before any connection: no network is needed.
  json result = d().execute_async(R"JS(
    const done = arguments[0];
    let violated = null;
    document.addEventListener('securitypolicyviolation', e => { violated = e.violatedDirective; });
    fetch('https://example.invalid/data').then(
      () => done({fetched: true, violated}),
      (e) => setTimeout(() => done({fetched: false, violated}), 100));
  )JS");
  EXPECT_FALSE(result.value("fetched", true)) << result.dump();
  EXPECT_EQ(result.value("violated", json()), "connect-src") << result.dump();
}

TEST_F(Window, ThePageCannotLeaveTheApplicationsOrigin) {
  // A script-driven move is dropped (only a user's click goes to the browser).
  d().execute("setTimeout(() => { location.href = 'https://example.invalid/elsewhere'; }, 0); return null;");
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_EQ(d().execute("return location.origin").get<std::string>(), kOrigin);
  EXPECT_EQ(d().invoke("plugin:app|name").value("ok", json()), "Quillvane");
  // No new window either.
  EXPECT_EQ(d().execute("return window.open('https://example.invalid/popup')"), json());
}

TEST_F(Window, SecondLaunchExitsZeroAndTheFirstWindowStays) {
  std::string log = std::string(std::getenv("XDG_STATE_HOME")) + "/com.quillvane.app/Quillvane.log";
  std::string output = std::string(std::getenv("HOME")) + "/second-launch.out";
  auto log_before = size_or_zero(log);
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(run_program(qvtest::app_binary(), output), 0);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  // Handed over before logging started: not one line on its own outputs.
  // The log file is the running instance's too: it notes the hand-over (once
  // it has read the whole message, so perhaps just after the later launch
  // ended), and nothing else reaches the file.
  EXPECT_EQ(size_or_zero(output), 0u);
  const std::string handed_over = "[app_lib][INFO] A later launch handed over; showing the main window\n";
  std::string added;
  for (int i = 0; i < 100 && added.size() < handed_over.size(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    std::ifstream in(log, std::ios::binary);
    in.seekg(std::streamoff(log_before));
    added.assign(std::istreambuf_iterator<char>(in), {});
  }
  EXPECT_TRUE(added.ends_with(handed_over)) << added;
  EXPECT_EQ(std::count(added.begin(), added.end(), '\n'), 1) << added;
  EXPECT_EQ(d().window_rect().width, 1200);
  EXPECT_EQ(d().invoke("plugin:app|name").value("ok", json()), "Quillvane");
}

// Ending the session closes the window and the program ends: its
// single-instance lock is released.
TEST(Session, EndingTheSessionEndsTheProgram) {
  ASSERT_TRUE(wait_until_program_ended());
  {
    qvtest::WebDriver driver(qvtest::app_binary());
    ASSERT_TRUE(driver.wait_for_page());
  }
  EXPECT_TRUE(wait_until_program_ended());
}

}  // namespace
