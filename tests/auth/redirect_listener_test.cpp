/*
 * Exercises a loopback HTTP listener that answers with a fixed page carrying an injected script,
 * hands URLs reported back to it to a callback, and ends on certain requests. The fixture starts a
 * listener on a free port with a 1 s read timeout and collects every URL given to on_url under a
 * mutex that urls() also takes. Tests send raw bytes through exchange_raw and compare whole
 * answers with expected_answer. They then check whether the listener ended, which URLs it handed
 * over, and whether the port can be bound again after stop.
 */
#include "host/redirect_listener.hpp"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "auth_fixture.hpp"

namespace {

using namespace std::chrono_literals;
using qvtest::exchange_raw;
using qvtest::http_get;

const std::string kPage = "<html><head><title>t</title></head><body>ok</body></html>";

class ListenerTest : public ::testing::Test {
 protected:
  // Each call replaces listener_ with a fresh listener on a new free port, and WireTable calls it
  // once per case. The host and the 1 s read timeout set here are what the timing bounds in the
  // later tests are measured against.
  void SetUp() override {
    auto o = options();
    o.loopback_host = "localhost";
    o.read_timeout = 1000ms;
    start(std::move(o));
  }

  // A free port, the page, and every redirect URL recorded.
  host::RedirectListenerOptions options() {
    host::RedirectListenerOptions o;
    o.ports = qvtest::free_ports(1);
    o.page = kPage;
    // Appends under mu_, and urls() copies under the same lock, so the test thread's reads never
    // overlap an append.
    o.on_url = [this](std::string url) {
      std::lock_guard lock(mu_);
      urls_.push_back(std::move(url));
    };
    return o;
  }

  // An ASSERT failure here returns only from this helper, so a caller that carries on must check
  // HasFatalFailure itself. start yields a variant holding either the listener or an error text,
  // and index 0 is the listener.
  void start(host::RedirectListenerOptions o) {
    auto started = host::RedirectListener::start(std::move(o));
    ASSERT_TRUE(std::holds_alternative<std::unique_ptr<host::RedirectListener>>(started));
    listener_ = std::move(std::get<0>(started));
    // The port is read back from the running listener, so tests address the port it actually
    // bound.
    port_ = listener_->port();
  }

  bool ended_soon() {
    // Polls at most 200 times at 10 ms, giving the listener about 2 s to stop on its own; returns
    // whether it did.
    for (int i = 0; i < 200 && listener_->running(); ++i) std::this_thread::sleep_for(10ms);
    return !listener_->running();
  }
  std::vector<std::string> urls() {
    std::lock_guard lock(mu_);
    return urls_;
  }
  std::string host_header() const { return "localhost:" + std::to_string(port_); }

  std::unique_ptr<host::RedirectListener> listener_;
  std::uint16_t port_ = 0;
  std::mutex mu_;
  std::vector<std::string> urls_;
};

// Builds the full answer for a script aimed at script_host. With port 5000, the script fetches /cb
// on script_host:5000 and sends window.location.href in a Full-Url header. The script goes into
// the head before the title, and Content-Length is the byte size of that finished body.
std::string expected_answer(const std::string& script_host, std::uint16_t port) {
  std::string script = "<script>fetch(\"http://" + script_host + ":" + std::to_string(port) +
                       "/cb\", { headers: { \"Full-Url\": window.location.href } });</script>";
  std::string body = "<html><head>" + script + "<title>t</title></head><body>ok</body></html>";
  return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

TEST_F(ListenerTest, WireTable) {
  struct Case {
    const char* what;
    // Builds the raw request from the listener's port, so Host headers can name the actual port.
    std::function<std::string(std::uint16_t)> request;
    // "page:<host>" for the success page with the script aimed at <host>, "" for no answer.
    std::string answer;
    // Whether the listener is expected to stop by itself after this request.
    bool ends;
    std::vector<std::string> handed;
  };
  // Makes a request builder that ignores the port, for cases whose headers do not name it.
  auto get = [](std::string target, std::vector<std::pair<std::string, std::string>> h) {
    return [=](std::uint16_t) { return http_get(target, h); };
  };
  auto host_of = [](std::uint16_t p) { return "localhost:" + std::to_string(p); };
  std::vector<Case> cases = {
      {"redirect from the provider", [&](std::uint16_t p) { return http_get("/callback?code=c&state=s", {{"Host", host_of(p)}}); },
       "page:localhost", false, {}},
      {"icon request", [&](std::uint16_t p) { return http_get("/favicon.ico", {{"Host", host_of(p)}}); }, "page:localhost", false, {}},
      {"/cb without the header", [&](std::uint16_t p) { return http_get("/cb", {{"Host", host_of(p)}}); }, "page:localhost", false, {}},
      {"lower-case full-url", [&](std::uint16_t p) { return http_get("/cb", {{"Host", host_of(p)}, {"full-url", "http://x/?code=1"}}); },
       "page:localhost", false, {}},
      {"host 127.0.0.1", [](std::uint16_t p) { return http_get("/callback", {{"Host", "127.0.0.1:" + std::to_string(p)}}); },
       "page:127.0.0.1", false, {}},
      {"no host header", get("/callback", {}), "page:127.0.0.1", false, {}},
      {"host header in other case", [&](std::uint16_t p) { return http_get("/callback", {{"host", host_of(p)}}); },
       "page:127.0.0.1", false, {}},
      {"garbage", [](std::uint16_t) { return std::string("hello there\r\n\r\n"); }, "", false, {}},
      {"too many headers", [](std::uint16_t) {
         std::vector<std::pair<std::string, std::string>> h;
         for (int i = 0; i < 40; ++i) h.emplace_back("X-H" + std::to_string(i), "v");
         return http_get("/", h);
       }, "", false, {}},
      {"empty Full-Url", get("/cb", {{"Full-Url", ""}}), "", true, {}},
      {"Full-Url", get("/cb", {{"Full-Url", "http://localhost:1/callback?code=a&state=b"}}), "", true,
       {"http://localhost:1/callback?code=a&state=b"}},
      {"Full-Url with invalid UTF-8", get("/cb", {{"Full-Url", "http://h/?x=\xff\xfe"}}), "", true,
       {"http://h/?x=\xEF\xBF\xBD\xEF\xBF\xBD"}},
      // Any web page can send these; they must not end a sign-in.
      {"/exit", get("/exit", {}), "page:127.0.0.1", false, {}},
      {"/exit from a page", [&](std::uint16_t p) {
         return http_get("/exit", {{"Host", host_of(p)}, {"Origin", "https://example.com"}, {"Referer", "https://example.com/"}});
       }, "page:localhost", false, {}},
      {"exit signal", [](std::uint16_t) { return std::string("\x01\x03\x03\x07", 4); }, "", true, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Starts a new listener on a new port so each case begins from an untouched listener with no
    // recorded URLs.
    SetUp();
    // An empty optional means the exchange itself failed (as after stop below). Silence from the
    // listener shows up as an empty string.
    auto got = exchange_raw(port_, c.request(port_));
    ASSERT_TRUE(got.has_value());
    if (c.answer.empty()) EXPECT_EQ(*got, "");
    else EXPECT_EQ(*got, expected_answer(c.answer.substr(5), port_));
    if (c.ends) {
      EXPECT_TRUE(ended_soon());
    } else {
      // Gives a listener that would wrongly stop 50 ms to do so before running() is checked.
      std::this_thread::sleep_for(50ms);
      EXPECT_TRUE(listener_->running());
    }
    EXPECT_EQ(urls(), c.handed);
    // A second request proves that a case which should not end the listener left it answering
    // normally.
    if (!c.ends) {
      // Still serving afterwards.
      EXPECT_EQ(exchange_raw(port_, http_get("/", {{"Host", host_header()}})), expected_answer("localhost", port_));
    }
    listener_->stop();
    // Stopping must release the socket, or the next case and later tests could find the port
    // taken.
    EXPECT_TRUE(qvtest::port_bindable(port_)) << "port not free again";
    // Cleared so the next case compares only the URLs it produced itself.
    urls_.clear();
  }
}

TEST_F(ListenerTest, ReadsAHeadLargerThanOneRead) {
  // A browser with many cookies: one head of about 20 KB, arriving in pieces.
  std::string head = http_get("/callback?code=a", {{"Host", host_header()}, {"Cookie", std::string(20000, 'c')}});
  // A raw socket is used so the head can go out in 3000-byte pieces 20 ms apart. The head of just
  // over 20000 bytes becomes 7 pieces over about 140 ms, well within the 1 s read timeout, so the
  // listener must keep reading across pieces.
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port_);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  for (std::size_t i = 0; i < head.size(); i += 3000) {
    ::send(fd, head.data() + i, std::min<std::size_t>(3000, head.size() - i), MSG_NOSIGNAL);
    std::this_thread::sleep_for(20ms);
  }
  std::string got;
  char buf[8192];
  // Reads until recv returns 0, so the test only passes once the listener closes the connection
  // after its answer.
  for (ssize_t n; (n = ::recv(fd, buf, sizeof buf, 0)) > 0;) got.append(buf, std::size_t(n));
  ::close(fd);
  EXPECT_EQ(got, expected_answer("localhost", port_));

  // A head beyond the cap is dropped without an answer, and the listener goes on.
  std::string huge = http_get("/", {{"Cookie", std::string(100000, 'c')}});
  // A 100000-byte cookie pushes the head past the listener's cap.
  EXPECT_EQ(exchange_raw(port_, huge), "");
  EXPECT_TRUE(listener_->running());
}

TEST_F(ListenerTest, IdleConnectionDoesNotBlockOthers) {
  // A pre-connected socket that never speaks (browsers open these) and a
  // half-sent head must neither hold up the real request nor keep the
  // listener from ending.
  std::thread idle([this] { exchange_raw(port_, "", 3000ms); });
  // Connects and sends a head cut off mid-header, then waits up to 3000 ms for an answer.
  std::thread half([this] { exchange_raw(port_, "GET /callback HTTP/1.1\r\nHost: loc", 3000ms); });
  // 100 ms lets both stray connections reach the listener before the real request.
  std::this_thread::sleep_for(100ms);
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(exchange_raw(port_, http_get("/callback", {{"Host", host_header()}})), expected_answer("localhost", port_));
  EXPECT_EQ(exchange_raw(port_, http_get("/cb", {{"Full-Url", "http://localhost/callback?code=z"}})), "");
  // 900 ms sits below the 1000 ms read timeout, so the two answers cannot have waited for either
  // stray connection to time out.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 900ms) << "waited for the idle connection's timeout";
  EXPECT_TRUE(ended_soon());
  EXPECT_EQ(urls(), std::vector<std::string>{"http://localhost/callback?code=z"});
  // Each thread's exchange ends when the listener closes it or after its own 3000 ms, so these
  // joins are bounded.
  idle.join();
  half.join();
}

// Hundreds of connections that never speak, opened just before the browser's
// redirect, must not queue the redirect behind their read timeouts.
TEST_F(ListenerTest, AFloodOfIdleConnectionsDoesNotHoldUpTheRedirect) {
  // The listener as sign-in runs it: each connection has 3 s to speak.
  listener_.reset();
  // Plain options() omits SetUp's host and 1 s timeout, leaving the listener's own default read
  // timeout in force.
  start(options());
  // Needed because the ASSERT inside start returns only from start.
  if (HasFatalFailure()) return;

  std::vector<int> flood;
  for (int i = 0; i < 500; ++i) {
    // Non-blocking, so none of the 500 connects is waited on.
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port_);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);  // in progress or done; never waited for
    flood.push_back(fd);
  }
  // Lets the connections reach the listener's accept queue before the redirect is timed.
  std::this_thread::sleep_for(200ms);
  // The redirect must be answered within a second or two of its arrival; 500
  // idle connections served 16 at a time, 3 s each, used to hold it far longer.
  auto arrival = std::chrono::steady_clock::now();  // connecting included
  // The 2000 ms bound makes a slow answer fail the test instead of hanging it.
  EXPECT_EQ(exchange_raw(port_, http_get("/callback?code=f", {{"Host", host_header()}}), 2000ms),
            expected_answer("localhost", port_));
  EXPECT_LT(std::chrono::steady_clock::now() - arrival, 2000ms);
  EXPECT_EQ(exchange_raw(port_, http_get("/cb", {{"Full-Url", "http://localhost/callback?code=f"}}), 10000ms), "");
  EXPECT_TRUE(ended_soon());
  EXPECT_EQ(urls(), std::vector<std::string>{"http://localhost/callback?code=f"});
  for (int fd : flood) ::close(fd);
}

TEST_F(ListenerTest, IdleConnectionIsDroppedAfterTheReadTimeout) {
  auto start = std::chrono::steady_clock::now();
  // The head has no closing blank line, so the listener can only drop it when its read timeout
  // runs out.
  EXPECT_EQ(exchange_raw(port_, "GET / HTTP/1.1\r\n", 10000ms), "");
  auto waited = std::chrono::steady_clock::now() - start;
  // At least 900 ms shows the listener waited roughly its 1000 ms timeout. Under 5000 ms shows it
  // did not wait much longer.
  EXPECT_GE(waited, 900ms);
  EXPECT_LT(waited, 5000ms);
  EXPECT_TRUE(listener_->running());
}

TEST_F(ListenerTest, StopWorksInProcessAndNeverReachesALaterHolder) {
  listener_->stop();
  EXPECT_FALSE(listener_->running());
  // No value at all means the connection was refused, so the port is no longer accepting.
  EXPECT_FALSE(exchange_raw(port_, "x").has_value()) << "still accepting";

  // Someone else takes the port afterwards; stopping our listener again (as
  // every way out of a sign-in attempt does) leaves that program alone.
  host::RedirectListenerOptions o;
  // Binds a second listener to the very port just released.
  o.ports = {port_};
  o.page = kPage;
  auto other = host::RedirectListener::start(std::move(o));
  ASSERT_TRUE(std::holds_alternative<std::unique_ptr<host::RedirectListener>>(other));
  // A second stop on the stopped listener must not reach the new holder of the port.
  listener_->stop();
  auto& stranger = std::get<0>(other);
  EXPECT_TRUE(stranger->running());
  // Without a Host header the new listener's script aims at 127.0.0.1.
  EXPECT_EQ(exchange_raw(port_, http_get("/", {})), expected_answer("127.0.0.1", port_));
}

TEST_F(ListenerTest, TakenPortsAreSkippedAndAllTakenIsAnError) {
  auto more = qvtest::free_ports(1);
  host::RedirectListenerOptions o;
  // port_ is still held by the fixture's listener, so only more[0] is free.
  o.ports = {port_, more[0]};
  o.page = kPage;
  // o is passed by copy so the same options can start the third listener.
  auto second = host::RedirectListener::start(o);
  ASSERT_TRUE(std::holds_alternative<std::unique_ptr<host::RedirectListener>>(second));
  EXPECT_EQ(std::get<0>(second)->port(), more[0]);
  auto third = host::RedirectListener::start(o);
  // With both ports held by running listeners, start yields the error text instead of a listener.
  ASSERT_TRUE(std::holds_alternative<std::string>(third));
  EXPECT_EQ(std::get<std::string>(third), "Address already in use (os error 98)");
}

}  // namespace
