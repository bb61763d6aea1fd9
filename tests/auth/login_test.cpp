/*
 * Tests the login command by standing in for the browser: each test sets `browser_`, which
 * receives the authorization URL and, for a successful round, calls the loopback listener first at
 * the redirect path and then at "/cb" from a detached thread, as the success page's script would.
 * The tests then check the answer, what stays in the auth store (verifier, state) and that every
 * configured port can be bound again. The `auth_env()` settings (ports, look period, number of
 * looks) are changed per test to shorten or lengthen the wait. The cases cover redirect outcomes,
 * failures before the wait, timeouts, falling back to the next port, and that waiting attempts
 * leave the worker pool free.
 */
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "auth_fixture.hpp"
#include "host/http_client.hpp"
#include "src/auth/auth_commands.hpp"
#include "src/auth/auth_env.hpp"
#include "src/auth/auth_store.hpp"
#include "src/auth/pkce.hpp"

namespace {

using namespace std::chrono_literals;
using quillvane::auth::auth_env;
using qvtest::query_param;

// The client id holds a blank, a slash and an ampersand so the URL check below shows form
// encoding: "client 1/&" must appear as client+1%2F%26.
const host::Json kConfig = {{"domain", "tenant.example.com"}, {"clientId", "client 1/&"}};

// What login answers: the code and its redirect URI, as two members.
host::Json login_result(const std::string& code, const std::string& redirect_uri) {
  return {{"code", code}, {"redirectUri", redirect_uri}};
}

// A browser that, like the real one, loads the redirect URI with the query
// the provider chose and then hands the full address back as the success
// page's script does.
std::function<std::optional<std::string>(const std::string&)> browser_returning(
    std::function<std::string(const std::string& state)> query) {
  // The opener answers "no error" at once and makes the redirect later from a detached thread, so
  // login is already waiting when the callback arrives.
  return [query](const std::string& auth_url) -> std::optional<std::string> {
    std::string redirect = *query_param(auth_url, "redirect_uri");
    std::string state = *query_param(auth_url, "state");
    std::thread([redirect, state, query] {
      std::uint16_t port = std::uint16_t(std::stoi(redirect.substr(redirect.rfind(':') + 1)));
      std::string full = redirect + "?" + query(state);
      std::string host = "localhost:" + std::to_string(port);
      // The first request carries only the path from "/callback" on. The second request, carrying
      // the whole address in Full-Url, is sent only if the first page shows the success text, as
      // the real page's script would.
      auto page = qvtest::exchange_raw(port, qvtest::http_get(full.substr(full.find("/callback")), {{"Host", host}}));
      if (!page || page->find("Authentication Successful!") == std::string::npos) return;
      qvtest::exchange_raw(port, qvtest::http_get("/cb", {{"Host", host}, {"Full-Url", full}}));
    }).detach();
    return std::nullopt;
  };
}

class LoginTest : public qvtest::AuthTest {
 protected:
  // Whatever the outcome, login must have closed its listener, so each configured port has to be
  // bindable again.
  void expect_ports_free() {
    for (auto p : auth_env().ports) EXPECT_TRUE(qvtest::port_bindable(p)) << "port " << p << " still held";
  }
  // Reads a key through the same store the command uses; a read error fails the test, and an
  // absent key comes back without a value.
  std::optional<std::string> stored(const char* key) {
    host::CommandMessage m;
    auto v = quillvane::auth::get_auth_value(m, key);
    EXPECT_FALSE(v.error.has_value());
    return v.value;
  }
};

// "the%2Bcode" must come back as "the+code": the percent escape is decoded, and the plus sign is
// kept rather than turned into a blank. After success only the 128-character verifier stays
// stored, and the state is removed from the store file as well.
TEST_F(LoginTest, SuccessAnswersCodeAndRedirectAndKeepsOnlyTheVerifier) {
  browser_ = browser_returning([](const std::string& state) { return "code=the%2Bcode&state=" + state; });
  auto out = qvtest::call_command("login", {{"config", kConfig}});
  ASSERT_TRUE(out.ok) << out.error;
  std::uint16_t port = auth_env().ports[0];
  std::string redirect = "http://localhost:" + std::to_string(port) + "/callback";
  EXPECT_EQ(out.value, login_result("the+code", redirect));

  ASSERT_EQ(opened_.size(), 1u);
  const std::string& url = opened_[0];
  std::string verifier = stored("pkce_verifier").value_or("");
  EXPECT_EQ(verifier.size(), 128u);
  EXPECT_FALSE(stored("oauth_state").has_value());
  // Parameters must come in this exact order. The state is random, so it is taken from the URL
  // itself and only its position is checked.
  EXPECT_EQ(url, "https://tenant.example.com/authorize?response_type=code&client_id=client+1%2F%26&redirect_uri=" +
                     host::http::form_encode(redirect) +
                     "&scope=openid+profile+email+offline_access&code_challenge=" +
                     quillvane::auth::code_challenge(verifier) + "&code_challenge_method=S256&state=" +
                     *query_param(url, "state"));
  auto file = read_store_file();
  EXPECT_TRUE(file.contains("pkce_verifier"));
  EXPECT_FALSE(file.contains("oauth_state"));
  expect_ports_free();
}

// Any web page the user has open can send a request to the listener's port.
// A request for "/exit" among them gets the success page and the attempt goes
// on to the real redirect.
TEST_F(LoginTest, ExitRequestFromAnotherPageDoesNotEndTheAttempt) {
  // 3000 looks leaves room for the /exit request, the five-period pause and the real redirect,
  // even when threads are slow to be scheduled.
  auth_env().max_looks = 3000;  // a loaded machine must not time the attempt out
  auto real_browser = browser_returning([](const std::string& state) { return "code=a%7Cb&state=" + state; });
  auto exit_answer = std::make_shared<std::optional<std::string>>();
  browser_ = [exit_answer, real_browser](const std::string& auth_url) -> std::optional<std::string> {
    // The look period is copied when the thread starts, so the pause uses the value this test runs
    // with.
    std::thread([auth_url, exit_answer, real_browser, period = auth_env().look_period] {
      std::string redirect = *query_param(auth_url, "redirect_uri");
      std::uint16_t port = std::uint16_t(std::stoi(redirect.substr(redirect.rfind(':') + 1)));
      // As a page's image or fetch would send it, before the browser comes back.
      *exit_answer = qvtest::exchange_raw(
          port, qvtest::http_get("/exit", {{"Host", "localhost:" + std::to_string(port)},
                                           {"Origin", "https://tracker.example"},
                                           {"Accept", "image/avif,image/webp,*/*"}}));
      // The attempt looks for the redirect several times meanwhile.
      std::this_thread::sleep_for(5 * period);
      real_browser(auth_url);
    }).detach();
    return std::nullopt;
  };
  auto out = qvtest::call_command("login", {{"config", kConfig}});
  ASSERT_TRUE(exit_answer->has_value()) << "the listener did not accept the request";
  EXPECT_TRUE((*exit_answer)->starts_with("HTTP/1.1 200 OK\r\n")) << **exit_answer;
  EXPECT_NE((*exit_answer)->find("Authentication Successful!"), std::string::npos);
  ASSERT_TRUE(out.ok) << out.error;
  EXPECT_EQ(out.value, login_result("a|b", "http://localhost:" + std::to_string(auth_env().ports[0]) + "/callback"));
  EXPECT_FALSE(stored("oauth_state").has_value());
  expect_ports_free();
}

// The opener fails with "stop here", so each login ends before waiting and only the opened URL
// matters. With an audience it is appended after the state; without one, the 32-character state is
// last.
TEST_F(LoginTest, AudienceIsTheLastParameterWhenGiven) {
  browser_ = [](const std::string&) -> std::optional<std::string> { return "stop here"; };
  host::Json with = kConfig;
  with["audience"] = "https://api.quillvane.app";
  qvtest::call_command("login", {{"config", with}});
  qvtest::call_command("login", {{"config", kConfig}});
  ASSERT_EQ(opened_.size(), 2u);
  EXPECT_NE(opened_[0].find("&state="), std::string::npos);
  EXPECT_TRUE(opened_[0].ends_with("&audience=https%3A%2F%2Fapi.quillvane.app")) << opened_[0];
  auto state = *query_param(opened_[1], "state");
  EXPECT_TRUE(opened_[1].ends_with("&state=" + state)) << opened_[1];
  EXPECT_EQ(state.size(), 32u);
}

// The state stays stored whenever the redirect is refused and is removed only on success, while
// the verifier stays in every case. When the query carries two codes, the first one is used.
TEST_F(LoginTest, RedirectOutcomes) {
  struct Case {
    const char* what;
    std::function<std::string(const std::string& state)> query;
    std::string answer;  // "" for success
    bool state_stays;
  } cases[] = {
      {"provider error without code", [](const std::string& s) { return "error=access_denied&state=" + s; },
       "Authorization code not found", true},
      {"no state", [](const std::string&) { return std::string("code=abc"); },
       "State parameter mismatch - possible CSRF attack", true},
      {"wrong state", [](const std::string&) { return std::string("code=abc&state=forged"); },
       "State parameter mismatch - possible CSRF attack", true},
      {"two codes: the first counts", [](const std::string& s) { return "code=first&code=second&state=" + s; }, "",
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    browser_ = browser_returning(c.query);
    auto out = qvtest::call_command("login", {{"config", kConfig}});
    if (c.answer.empty()) {
      ASSERT_TRUE(out.ok) << out.error;
      EXPECT_EQ(out.value.value("code", ""), "first");
      EXPECT_TRUE(out.value.value("redirectUri", "").starts_with("http://localhost:"));
    } else {
      EXPECT_FALSE(out.ok);
      EXPECT_EQ(out.error, c.answer);
    }
    EXPECT_EQ(stored("oauth_state").has_value(), c.state_stays);
    EXPECT_TRUE(stored("pkce_verifier").has_value());
    expect_ports_free();
  }
}

// Deleting the state inside the opener means it is gone by the time the redirect is checked, so
// login reports the missing stored state rather than a mismatch.
TEST_F(LoginTest, StoredStateGoneAnswersStoredStateNotFound) {
  browser_ = [this](const std::string& url) -> std::optional<std::string> {
    host::CommandMessage m;
    quillvane::auth::delete_auth_value(m, "oauth_state");  // as a logout meanwhile would
    return browser_returning([](const std::string& s) { return "code=abc&state=" + s; })(url);
  };
  auto out = qvtest::call_command("login", {{"config", kConfig}});
  EXPECT_EQ(out.error, "Stored state not found");
}

// Each case fails before the wait begins. The listener must still be released, while the state and
// verifier written beforehand stay stored.
TEST_F(LoginTest, FailuresBeforeTheWaitStopTheListener) {
  struct Case {
    const char* what;
    std::string domain;
    std::optional<std::string> opener_error;
    std::string answer;
  } cases[] = {
      {"opener fails", "tenant.example.com", "no default browser", "Failed to open browser: no default browser"},
      {"empty domain", "", std::nullopt, "Failed to parse Auth0 domain: empty host"},
      {"domain with a blank", "bad host", std::nullopt, "Failed to parse Auth0 domain: Bad hostname"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    opened_.clear();
    // `c` is captured by reference; this holds because the lambda only runs during the call on the
    // next line.
    browser_ = [&](const std::string&) { return c.opener_error; };
    auto out = qvtest::call_command("login", {{"config", {{"domain", c.domain}, {"clientId", "c"}}}});
    EXPECT_EQ(out.error, c.answer);
    expect_ports_free();
    EXPECT_TRUE(stored("oauth_state").has_value());
    EXPECT_TRUE(stored("pkce_verifier").has_value());
  }
}

// The opener's own error text contains the full URL and the state; the error login answers with
// must contain neither the state nor the code_challenge.
TEST_F(LoginTest, OpenerErrorNeverCarriesTheAddressOrState) {
  browser_ = [](const std::string& url) -> std::optional<std::string> {
    return "cannot open " + url + " (state " + *query_param(url, "state") + ")";
  };
  auto out = qvtest::call_command("login", {{"config", kConfig}});
  ASSERT_EQ(opened_.size(), 1u);
  EXPECT_EQ(out.error.find(*query_param(opened_[0], "state")), std::string::npos) << out.error;
  EXPECT_EQ(out.error.find("code_challenge"), std::string::npos) << out.error;
}

// Five looks keep the wait short. Both cases must end with the same timeout message, including the
// one where "/cb" arrives with an empty Full-Url.
TEST_F(LoginTest, TimeoutAfterTheLastLook) {
  auth_env().max_looks = 5;
  struct Case {
    const char* what;
    std::function<std::optional<std::string>(const std::string&)> browser;
  } cases[] = {
      {"browser never returns", [](const std::string&) -> std::optional<std::string> { return std::nullopt; }},
      {"empty Full-Url ends the listener without an address",
       [this](const std::string&) -> std::optional<std::string> {
         // The first port is free in this test, so the listener is assumed to be on ports[0].
         auto port = auth_env().ports[0];
         std::thread([port] { qvtest::exchange_raw(port, qvtest::http_get("/cb", {{"Full-Url", ""}})); }).detach();
         return std::nullopt;
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    browser_ = c.browser;
    auto out = qvtest::call_command("login", {{"config", kConfig}});
    EXPECT_EQ(out.error, "OAuth timeout - no response received");
    expect_ports_free();
    EXPECT_TRUE(stored("oauth_state").has_value());
  }
}

// `occupy` holds a port with a listening loopback socket. SO_REUSEADDR lets it bind even when
// connections from the previous attempt linger in TIME_WAIT.
TEST_F(LoginTest, PortsTried) {
  auto ports = auth_env().ports;
  auto occupy = [](std::uint16_t port) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;  // the finished attempt's connections may linger in TIME_WAIT
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ::listen(fd, 1);
    return fd;
  };
  // The first port taken: the second one is used and carried in the URL.
  int first = occupy(ports[0]);
  browser_ = browser_returning([](const std::string& s) { return "code=abc&state=" + s; });
  auto out = qvtest::call_command("login", {{"config", kConfig}});
  ASSERT_TRUE(out.ok) << out.error;
  // With ports[0] held, login must fall back to ports[1], and that port must appear both in the
  // answer and in the redirect_uri of the opened URL.
  std::string redirect = "http://localhost:" + std::to_string(ports[1]) + "/callback";
  EXPECT_EQ(out.value, login_result("abc", redirect));
  EXPECT_NE(opened_.back().find("redirect_uri=" + host::http::form_encode(redirect) + "&"), std::string::npos);

  // All taken.
  int second = occupy(ports[1]);
  int third = occupy(ports[2]);
  out = qvtest::call_command("login", {{"config", kConfig}});
  // With all three ports held, the bind error is reported with the system's text and number; 98 is
  // EADDRINUSE on Linux.
  EXPECT_EQ(out.error, "Failed to start OAuth server: Address already in use (os error 98)");
  // The sockets are closed so that later tests can bind these ports.
  for (int fd : {first, second, third}) ::close(fd);
}

// The number of attempts is at least 16, or twice the hardware threads if that is more (24 on a
// 12-thread machine). Each attempt gets its own port and waits up to 10 looks of 100 ms, about one
// second.
TEST_F(LoginTest, WaitingAttemptsHoldNoWorker) {
  // More waiting sign-ins than the pool has workers; another task must still run.
  const std::size_t attempts = std::max(16u, std::thread::hardware_concurrency() * 2);
  auth_env().ports = qvtest::free_ports(attempts);
  auth_env().look_period = 100ms;
  auth_env().max_looks = 10;
  std::atomic<int> finished{0};
  // `login` takes each message by reference, so the vector must live until every attempt has
  // finished; the final loop waits for that.
  std::vector<host::CommandMessage> messages(attempts);  // outlive the attempts
  for (auto& m : messages) {
    m.name = "login";
    m.args = {{"config", kConfig}};
    asio::co_spawn(host::pool(), quillvane::auth::login(m), [&finished](std::exception_ptr, host::Json) { ++finished; });
  }
  std::this_thread::sleep_for(300ms);
  // After 300 ms no sign-in can have timed out yet. This task only completes now if the waiting
  // attempts are not occupying the pool's workers.
  int answer = host::block_on([]() -> host::Async<int> { co_return 42; }());
  EXPECT_EQ(answer, 42);
  EXPECT_EQ(finished.load(), 0) << "the other task had to wait for the sign-ins";
  while (finished.load() < int(attempts)) std::this_thread::sleep_for(50ms);
}

// After a reset the defaults apply: ports 8000 to 8002 and 300 looks one second apart, so an
// unanswered login gives up after about five minutes.
TEST(LoginDefaults, PortsLooksAndHost) {
  quillvane::auth::reset_auth_env();
  auto& env = auth_env();
  EXPECT_EQ(env.ports, (std::vector<std::uint16_t>{8000, 8001, 8002}));
  EXPECT_EQ(env.look_period, 1000ms);
  EXPECT_EQ(env.max_looks, 300);
  EXPECT_EQ(env.loopback_host, "localhost");
}

}  // namespace
