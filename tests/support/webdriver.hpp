// A small WebDriver client for end-to-end tests of the real window.
//
// It starts WebKitWebDriver on a free 127.0.0.1 port and opens a session in
// which the driver launches the program itself (with "--automation", which
// the program needs to hand its view to the driver). Run it inside
// scripts/headless-env so the program gets a private HOME, bus and display.
//
//   qvtest::WebDriver driver(qvtest::app_binary());
//   auto answer = driver.execute_async(
//       "window.quillvane.invoke('plugin:app|name').then(arguments[0])");
//
// Every call throws std::runtime_error with the driver's message when the
// driver reports an error (a script that throws, a timeout, no session).
#pragma once
#include <sys/types.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace qvtest {

struct WindowRect {
  int x = 0, y = 0, width = 0, height = 0;
};

class WebDriver {
 public:
  // Starts the driver and a session that runs `binary` with `args`.
  explicit WebDriver(const std::string& binary, std::vector<std::string> args = {"--automation"});
  ~WebDriver();  // ends the session (the program's window closes) and stops the driver
  WebDriver(const WebDriver&) = delete;
  WebDriver& operator=(const WebDriver&) = delete;

  // Runs `script` as a function body in the page; its return value comes back.
  nlohmann::json execute(const std::string& script, nlohmann::json args = nlohmann::json::array());
  // Runs `script` with a callback as its last argument (arguments[N]); the
  // value passed to the callback comes back. Waits up to the script timeout.
  nlohmann::json execute_async(const std::string& script, nlohmann::json args = nlohmann::json::array());
  // Calls window.quillvane.invoke(name, args) in the page. Resolved:
  // {"ok": value}; rejected: {"error": reason, "type": typeof reason}.
  nlohmann::json invoke(const std::string& name, nlohmann::json args = nlohmann::json::object());

  void navigate(const std::string& url);
  std::string current_url();
  WindowRect window_rect();
  std::string screenshot_png();  // PNG bytes of the view

  // Polls `script` (a function body returning true/false) until true.
  bool wait_for(const std::string& script, std::chrono::milliseconds timeout = std::chrono::seconds(10));

  // Waits until the program's page has loaded and its bridge is there. A
  // first load under a busy machine (CI runs every window test at once, with
  // software rendering) can take far longer than an ordinary wait.
  bool wait_for_page(std::chrono::milliseconds timeout = std::chrono::seconds(60)) {
    return wait_for("return document.readyState === 'complete' && !!window.quillvane", timeout);
  }

  // Ends the session; the program's view closes with it. Idempotent.
  void end_session();
  const std::string& session_id() const { return session_; }

 private:
  nlohmann::json request(const std::string& method, const std::string& path, const nlohmann::json* body,
                         long timeout_seconds = 60);

  pid_t driver_pid_ = -1;
  int port_ = 0;
  std::string session_;
};

// The program under test: $QV_APP, else quillvane in $QV_BINARY_DIR.
std::string app_binary();

}  // namespace qvtest
