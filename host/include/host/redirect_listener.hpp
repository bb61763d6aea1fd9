// The loopback listener that receives a browser's redirect during sign-in.
//
// It binds 127.0.0.1 on the first free port of a list and, on its own thread,
// answers every request with an HTML page into whose head a small script is
// inserted; that script sends the page's full address back in a header named
// "Full-Url", which hands the address to the callback and ends the listener.
// The four bytes 01 03 03 07 (which no web page can send) end it without an
// address; so does stop(), in-process. A request for "/exit" is answered like
// any other request: any page the user has open may send one.
#pragma once
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace host {

struct RedirectListenerOptions {
  std::vector<std::uint16_t> ports;
  std::string page;  // the HTML answer; the script goes right after its "<head>"
  // The host name the hand-back script aims at when the request's "Host"
  // header begins with it; "127.0.0.1" otherwise.
  std::string loopback_host = "localhost";
  // Called at most once, on the listener's thread, with the handed-back address.
  std::function<void(std::string)> on_url;
  // How long one connection may take to deliver its request head.
  std::chrono::milliseconds read_timeout{3000};
  std::size_t max_head_bytes = 64 * 1024;
};

class RedirectListener {
 public:
  // Started: the bound port. Otherwise: the system's error text.
  static std::variant<std::unique_ptr<RedirectListener>, std::string> start(RedirectListenerOptions options);

  ~RedirectListener();  // stops
  RedirectListener(const RedirectListener&) = delete;
  RedirectListener& operator=(const RedirectListener&) = delete;

  std::uint16_t port() const { return port_; }
  // Ends the listener (if still running) and waits for its thread. Only this
  // object's own socket is affected, never whoever holds the port later.
  void stop();
  bool running() const;

  struct State;

 private:
  RedirectListener() = default;
  std::uint16_t port_ = 0;
  std::shared_ptr<State> state_;
};

// The answer for one request head, as the listener sends it (exposed for tests).
std::string redirect_answer(const std::string& page, const std::string& script_host, std::uint16_t port);

}  // namespace host
