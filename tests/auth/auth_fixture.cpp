/*
 * Test support for the sign-in suites: socket helpers pick free loopback ports, probe whether one
 * can be bound and run one raw request/reply exchange. AuthTest points the global auth environment
 * at a temporary data folder, an in-memory credential store and a recording browser hook. SetUp
 * must run before any auth call because it resets the environment and fills its hooks, and
 * TearDown resets it again.
 */
#include "auth_fixture.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <mutex>

#include "host/fs_util.hpp"
#include "host/http_client.hpp"
#include "src/auth/auth_env.hpp"
#include "src/auth/url.hpp"

namespace qvtest {

namespace {
std::mutex opened_mu;
}

// Binding to port 0 lets the kernel choose; holding every socket until the loop ends keeps the
// count ports distinct, and closing them frees them for the code under test.
std::vector<std::uint16_t> free_ports(std::size_t count) {
  std::vector<int> fds;
  std::vector<std::uint16_t> ports;
  for (std::size_t i = 0; i < count; ++i) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    ports.push_back(ntohs(a.sin_port));
    fds.push_back(fd);
  }
  for (int fd : fds) ::close(fd);
  return ports;
}

bool port_bindable(std::uint16_t port) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  int one = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bool ok = ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && ::listen(fd, 1) == 0;
  ::close(fd);
  return ok;
}

std::optional<std::string> exchange_raw(std::uint16_t port, const std::string& bytes, std::chrono::milliseconds limit) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    ::close(fd);
    return std::nullopt;
  }
  if (!bytes.empty()) ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
  std::string out;
  auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    // Recomputed on each pass, so limit bounds the whole read rather than each poll.
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, int(left.count())) <= 0) break;
    char buf[8192];
    ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    // Zero (peer closed) or an error ends the read; what arrived so far is returned, so an empty
    // reply still counts as present.
    if (n <= 0) break;
    out.append(buf, std::size_t(n));
  }
  ::close(fd);
  return out;
}

std::string http_get(const std::string& target, const std::vector<std::pair<std::string, std::string>>& headers) {
  // For example, target "/cb" with Host "localhost:5000" gives "GET /cb HTTP/1.1\r\nHost:
  // localhost:5000\r\n\r\n".
  std::string out = "GET " + target + " HTTP/1.1\r\n";
  for (const auto& [k, v] : headers) out += k + ": " + v + "\r\n";
  return out + "\r\n";
}

std::optional<std::string> query_param(const std::string& url, const std::string& name) {
  auto parsed = quillvane::auth::parse_url(url);
  if (!std::holds_alternative<quillvane::auth::ParsedUrl>(parsed)) return std::nullopt;
  for (const auto& [k, v] : quillvane::auth::query_pairs(std::get<quillvane::auth::ParsedUrl>(parsed).query))
    if (k == name) return v;
  return std::nullopt;
}

void AuthTest::SetUp() {
  using quillvane::auth::auth_env;
  quillvane::auth::reset_auth_env();
  creds_ = host::make_memory_store();
  auto data = data_dir();
  auth_env().data_dir = [data](const host::CommandMessage&) { return data; };
  // The closure holds its own shared_ptr copy, so the store lives as long as the hook does.
  auto creds = creds_;
  auth_env().credentials = [creds] { return creds; };
  auth_env().open_browser = [this](const std::string& url) -> std::optional<std::string> {
    {
      std::lock_guard lock(opened_mu);
      opened_.push_back(url);
    }
    if (browser_) return browser_(url);
    return std::nullopt;
  };
  auth_env().ports = free_ports(3);
  auth_env().look_period = std::chrono::milliseconds(20);
  auth_env().max_looks = 100;
  // Nothing in these tests may reach a CA but the test's own.
  ::unsetenv(host::http::kExtraCaEnv);
}

void AuthTest::TearDown() {
  // Drops the hooks that capture this before the fixture is destroyed.
  quillvane::auth::reset_auth_env();
  ::unsetenv(host::http::kExtraCaEnv);
}

host::Json AuthTest::read_store_file() const {
  auto text = host::fs::read_file(store_file());
  // A missing file gives a default-constructed Json instead of failing.
  if (!text) return host::Json();
  return host::parse_strict(*text);
}

void AuthTest::write_store_file(const std::string& text) {
  std::filesystem::create_directories(data_dir());
  ASSERT_FALSE(host::fs::write_file_atomic(store_file(), text).has_value());
}

}  // namespace qvtest
