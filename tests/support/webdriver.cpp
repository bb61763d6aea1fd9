/*
 * Drives WebKitWebDriver over its HTTP JSON protocol for the end-to-end tests. The constructor
 * picks a loopback port, spawns the driver on it, polls /status until it answers, then opens a
 * session that launches the program under test. Every public call goes through request(), which
 * uses a fresh curl handle per call, unwraps the reply's "value" and turns transport, parse and
 * driver errors into std::runtime_error. end_session() is shared by the destructor and the
 * constructor's failure paths.
 */
#include "support/webdriver.hpp"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>
#include <thread>

// Passed to posix_spawnp so the driver, and the program it launches, inherit the test's whole
// environment.
extern char** environ;

namespace qvtest {

namespace {

using nlohmann::json;

// The kernel assigns a port when binding to port 0; getsockname reads that number back before the
// socket is closed.
int free_port() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) throw std::runtime_error("socket() failed");
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof(addr);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    ::close(fd);
    throw std::runtime_error("no free port");
  }
  ::close(fd);
  return ntohs(addr.sin_port);
}

// Returning the full byte count tells curl the chunk was taken; any smaller value makes curl abort
// the transfer.
size_t collect(char* data, size_t size, size_t n, void* out) {
  static_cast<std::string*>(out)->append(data, size * n);
  return size * n;
}

// Collects six bits per alphabet character and emits a byte whenever eight are held. For example,
// "TWE=" gives 'M' after W and 'a' after E; '=' is skipped and the two leftover bits are dropped.
std::string base64_decode(const std::string& in) {
  static const std::string chars = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  unsigned buf = 0;
  int bits = 0;
  for (char c : in) {
    auto pos = chars.find(c);
    if (pos == std::string::npos) continue;
    buf = buf << 6 | unsigned(pos);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(char(buf >> bits & 0xff));
    }
  }
  return out;
}

}  // namespace

// QV_APP wins over QV_BINARY_DIR, and an empty value counts as unset.
std::string app_binary() {
  if (const char* p = std::getenv("QV_APP"); p && *p) return p;
  if (const char* b = std::getenv("QV_BINARY_DIR"); b && *b) return std::string(b) + "/quillvane";
  throw std::runtime_error("set QV_APP to the program under test");
}

WebDriver::WebDriver(const std::string& binary, std::vector<std::string> args) {
  // The port is stored before the spawn because every request() builds its URL from port_.
  port_ = free_port();
  std::string port_arg = "--port=" + std::to_string(port_);
  std::string host_arg = "--host=127.0.0.1";
  char* argv[] = {const_cast<char*>("WebKitWebDriver"), port_arg.data(), host_arg.data(), nullptr};
  if (posix_spawnp(&driver_pid_, "WebKitWebDriver", nullptr, nullptr, argv, environ) != 0)
    throw std::runtime_error("cannot start WebKitWebDriver");

  // The driver answers /status once it listens.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  for (;;) {
    try {
      // Each probe may take at most 2 s, and the 15 s deadline is checked only after a probe
      // fails.
      request("GET", "/status", nullptr, 2);
      break;
    } catch (const std::exception&) {
      if (std::chrono::steady_clock::now() > deadline) {
        // No session exists yet, so this only terminates and reaps the spawned driver.
        end_session();
        throw std::runtime_error("WebKitWebDriver did not start");
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }

  // The webkitgtk:browserOptions capability makes the driver itself launch `binary` with `args`.
  json caps = {{"capabilities",
                {{"alwaysMatch", {{"webkitgtk:browserOptions", {{"binary", binary}, {"args", args}}}}}}}};
  try {
    // Gets 120 s rather than the default 60 s, since the session waits for the program's window to
    // start.
    json value = request("POST", "/session", &caps, 120);
    session_ = value.at("sessionId").get<std::string>();
    // Caps execute_async scripts at 30000 ms; the driver reports an error when a callback is
    // slower.
    json timeouts = {{"script", 30000}};
    request("POST", "/session/" + session_ + "/timeouts", &timeouts);
  } catch (...) {
    end_session();
    throw;
  }
}

WebDriver::~WebDriver() { end_session(); }

void WebDriver::end_session() {
  if (!session_.empty()) {
    // session_ is cleared before the DELETE, so a repeated call skips it; a moved-from string has
    // no guaranteed value, hence the clear().
    std::string id = std::move(session_);
    session_.clear();
    try {
      // Failures are swallowed so the driver below is stopped regardless.
      request("DELETE", "/session/" + id, nullptr, 30);
    } catch (const std::exception&) {
    }
  }
  if (driver_pid_ > 0) {
    ::kill(driver_pid_, SIGTERM);
    int status = 0;
    ::waitpid(driver_pid_, &status, 0);
    driver_pid_ = -1;
  }
}

json WebDriver::request(const std::string& method, const std::string& path, const json* body, long timeout_seconds) {
  CURL* curl = curl_easy_init();
  if (!curl) throw std::runtime_error("curl_easy_init failed");
  std::string url = "http://127.0.0.1:" + std::to_string(port_) + path;
  std::string response, payload = body ? body->dump() : std::string();
  curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/json; charset=utf-8");
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method.c_str());
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, timeout_seconds);
  // Keeps any proxy set in the environment from intercepting loopback traffic.
  curl_easy_setopt(curl, CURLOPT_NOPROXY, "*");
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &response);
  // Without a body no POST fields are set, so GET and DELETE go out empty.
  if (body) {
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, payload.c_str());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, long(payload.size()));
  }
  CURLcode rc = curl_easy_perform(curl);
  long status = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  curl_slist_free_all(headers);
  curl_easy_cleanup(curl);
  if (rc != CURLE_OK) throw std::runtime_error(method + " " + path + ": " + curl_easy_strerror(rc));
  json answer = json::parse(response, nullptr, false);
  if (answer.is_discarded()) throw std::runtime_error(method + " " + path + ": not JSON: " + response);
  // A reply without "value" yields null.
  json value = answer.contains("value") ? answer["value"] : json();
  if (status >= 400) {
    // Yields "error: message" when the driver sent an error object, otherwise the raw reply text.
    std::string error = value.is_object() ? value.value("error", "") + ": " + value.value("message", "") : response;
    throw std::runtime_error(method + " " + path + ": " + error);
  }
  return value;
}

json WebDriver::execute(const std::string& script, json args) {
  json body = {{"script", script}, {"args", std::move(args)}};
  return request("POST", "/session/" + session_ + "/execute/sync", &body);
}

json WebDriver::execute_async(const std::string& script, json args) {
  json body = {{"script", script}, {"args", std::move(args)}};
  return request("POST", "/session/" + session_ + "/execute/async", &body);
}

// The driver appends the callback after name and args, so it is arguments[2], picked up as the
// last argument.
json WebDriver::invoke(const std::string& name, json args) {
  return execute_async(R"JS(
    const done = arguments[arguments.length - 1];
    window.quillvane.invoke(arguments[0], arguments[1]).then(
      (value) => done({ ok: value === undefined ? null : value }),
      (reason) => done({ error: typeof reason === "string" ? reason : String(reason), type: typeof reason }));
  )JS",
                       json::array({name, std::move(args)}));
}

void WebDriver::navigate(const std::string& url) {
  json body = {{"url", url}};
  request("POST", "/session/" + session_ + "/url", &body);
}

std::string WebDriver::current_url() { return request("GET", "/session/" + session_ + "/url", nullptr).get<std::string>(); }

WindowRect WebDriver::window_rect() {
  json v = request("GET", "/session/" + session_ + "/window/rect", nullptr);
  // Fields missing from the reply become 0.
  return {v.value("x", 0), v.value("y", 0), v.value("width", 0), v.value("height", 0)};
}

std::string WebDriver::screenshot_png() {
  return base64_decode(request("GET", "/session/" + session_ + "/screenshot", nullptr).get<std::string>());
}

bool WebDriver::wait_for(const std::string& script, std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    try {
      // Only a JSON true counts, so truthy results such as 1 or "yes" keep polling; at least one
      // attempt runs even with a zero timeout.
      if (execute(script) == true) return true;
    } catch (const std::exception&) {
      // The page may be between documents.
    }
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

}  // namespace qvtest
