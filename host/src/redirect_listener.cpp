/*
 * Runs a loopback HTTP listener on its own thread to catch a browser redirect. start binds the
 * first usable port from options.ports and starts run, which polls an eventfd, the listening
 * socket and its client connections, appends each read to that connection's buffer and hands it to
 * examine. A plain request is answered with options.page carrying an injected script that calls
 * the listener back with the page's full URL in a Full-Url header. That callback is passed to
 * on_url and ends the loop, as does a connection whose first bytes are kExitSignal. stop signals
 * the eventfd and waits for the thread.
 */
#include "host/utf8.hpp"
#include "host/redirect_listener.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fmt/format.h>
#include <list>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>

#include "host/log.hpp"

namespace host {

namespace {

constexpr std::string_view kTarget = "app_lib::redirect_listener";
// A connection whose first four bytes equal these ends the listener (see examine).
constexpr unsigned char kExitSignal[4] = {0x01, 0x03, 0x03, 0x07};
// A request with more header lines than this is refused as a whole.
constexpr std::size_t kMaxHeaders = 32;
// Connections held at once. When all are taken the oldest is dropped for the
// newcomer: idle connections (a flood, or a browser's spare pre-connections)
// can then never keep the real redirect waiting, which arrives last and sends
// its request at once.
constexpr std::size_t kMaxConnections = 64;
// Accepted per wake-up, so that reading the waiting connections is not put
// off by a stream of new ones.
constexpr int kAcceptsPerRound = 256;

using Clock = std::chrono::steady_clock;

std::string os_error(int err) { return fmt::format("{} (os error {})", std::strerror(err), err); }

// Only these bytes may appear in a method or a header name.
bool is_tchar(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         std::strchr("!#$%&'*+-.^_`|~", c) != nullptr;
}

struct Head {
  std::string target;
  std::vector<std::pair<std::string, std::string>> headers;
};

// Splits the bytes before the blank line into lines ("\r\n" or "\n").
std::optional<Head> parse_head(std::string_view head) {
  // A last line without a newline is still taken, since the caller passes the head without its
  // terminator.
  std::vector<std::string_view> lines;
  std::size_t pos = 0;
  while (pos < head.size()) {
    std::size_t nl = head.find('\n', pos);
    if (nl == std::string_view::npos) nl = head.size();
    std::string_view line = head.substr(pos, nl - pos);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    pos = nl + 1;
  }
  if (lines.empty()) return std::nullopt;

  // Request line: method SP target SP HTTP/1.x
  std::string_view rl = lines[0];
  auto sp1 = rl.find(' ');
  // sp1 == 0 means an empty method.
  if (sp1 == std::string_view::npos || sp1 == 0) return std::nullopt;
  for (char c : rl.substr(0, sp1))
    if (!is_tchar(static_cast<unsigned char>(c))) return std::nullopt;
  auto sp2 = rl.find(' ', sp1 + 1);
  // Two spaces in a row would give an empty target.
  if (sp2 == std::string_view::npos || sp2 == sp1 + 1) return std::nullopt;
  std::string_view target = rl.substr(sp1 + 1, sp2 - sp1 - 1);
  for (unsigned char c : target)
    if (c <= 0x20 || c == 0x7f) return std::nullopt;
  std::string_view version = rl.substr(sp2 + 1);
  // Only these two exact versions pass; "HTTP/2" is refused.
  if (version != "HTTP/1.1" && version != "HTTP/1.0") return std::nullopt;

  Head out;
  out.target = std::string(target);
  for (std::size_t i = 1; i < lines.size(); ++i) {
    std::string_view line = lines[i];
    // Checked before adding, so 32 headers pass and a 33rd fails.
    if (out.headers.size() == kMaxHeaders) return std::nullopt;
    auto colon = line.find(':');
    if (colon == std::string_view::npos || colon == 0) return std::nullopt;
    std::string_view name = line.substr(0, colon);
    for (char c : name)
      if (!is_tchar(static_cast<unsigned char>(c))) return std::nullopt;
    std::string_view value = line.substr(colon + 1);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
    // After trimming, control bytes other than tab reject the request.
    for (unsigned char c : value)
      if ((c < 0x20 && c != '\t') || c == 0x7f) return std::nullopt;
    out.headers.emplace_back(std::string(name), std::string(value));
  }
  return out;
}

// The name is compared case-sensitively, and the first of duplicate headers wins.
const std::string* header(const Head& head, std::string_view exact_name) {
  for (const auto& [name, value] : head.headers)
    if (name == exact_name) return &value;
  return nullptr;
}

void set_nonblocking(int fd) { ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK); }

// Writes everything or gives up after `limit`.
bool write_all(int fd, std::string_view data, std::chrono::milliseconds limit) {
  auto deadline = Clock::now() + limit;
  while (!data.empty()) {
    // MSG_NOSIGNAL turns a closed peer into an EPIPE error instead of a SIGPIPE.
    ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
    if (n > 0) {
      data.remove_prefix(std::size_t(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    // Waits for the socket to become writable for at most the time left, then retries the send.
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (left <= 0) return false;
      pollfd p{fd, POLLOUT, 0};
      ::poll(&p, 1, int(left));
      continue;
    }
    // A send of zero bytes or any other error ends the attempt.
    return false;
  }
  return true;
}

struct Connection {
  int fd;
  std::string buffer;
  // Set once at accept, so the whole request must arrive by then no matter how active the peer is.
  Clock::time_point deadline;
};

}  // namespace

struct RedirectListener::State {
  RedirectListenerOptions options;
  int listen_fd = -1;
  int wake_fd = -1;
  std::uint16_t port = 0;
  // Cleared by run when its loop ends; running() reads it from other threads.
  std::atomic<bool> running{true};
  std::thread thread;
  // Serialises stop calls so only one of them joins the thread.
  std::mutex stop_mu;

  ~State() {
    if (listen_fd >= 0) ::close(listen_fd);
    if (wake_fd >= 0) ::close(wake_fd);
  }

  void run();
  // What to do with a connection after its latest read.
  enum class Outcome { NeedMore, Close, End };
  Outcome examine(Connection& c, bool eof);
};

// The script goes right after "<head>" (6 characters), or at the very start when the page has
// none, and Content-Length counts it.
std::string redirect_answer(const std::string& page, const std::string& script_host, std::uint16_t port) {
  std::string script = fmt::format(
      "<script>fetch(\"http://{}:{}/cb\", {{ headers: {{ \"Full-Url\": window.location.href }} }});</script>",
      script_host, port);
  std::string body = page;
  auto at = body.find("<head>");
  body.insert(at == std::string::npos ? 0 : at + 6, script);
  return fmt::format("HTTP/1.1 200 OK\r\nContent-Length: {}\r\n\r\n{}", body.size(), body);
}

RedirectListener::State::Outcome RedirectListener::State::examine(Connection& c, bool eof) {
  const auto& buf = c.buffer;
  // Compares only the bytes received so far: two matching bytes wait for more, and the same two at
  // end of stream close. An empty buffer matches trivially, so an empty connection that ends is
  // closed.
  std::size_t prefix = std::min<std::size_t>(buf.size(), 4);
  if (std::memcmp(buf.data(), kExitSignal, prefix) == 0) {
    if (prefix == 4) return Outcome::End;
    return eof ? Outcome::Close : Outcome::NeedMore;
  }
  std::size_t end = buf.find("\r\n\r\n");
  std::size_t head_len = end == std::string::npos ? std::string::npos : end;
  // A head ending in CRLF CRLF is preferred; otherwise a bare blank line ending in LF is accepted.
  if (end == std::string::npos) {
    end = buf.find("\n\n");
    head_len = end;
  }
  if (head_len == std::string::npos) {
    // A head still unfinished at max_head_bytes, or at end of stream, is dropped without an
    // answer.
    if (eof || buf.size() >= options.max_head_bytes) return Outcome::Close;
    return Outcome::NeedMore;
  }
  auto head = parse_head(std::string_view(buf).substr(0, head_len));
  if (!head) return Outcome::Close;
  // A request for "/exit" is answered like any other: any web page the user
  // has open can send one to this port, and it must not end a sign-in. The
  // program ends its own listener in-process (stop()).
  if (const std::string* full_url = header(*head, "Full-Url")) {
    std::string url = lossy_utf8(*full_url);
    ::close(c.fd);
    c.fd = -1;
    if (!url.empty() && options.on_url) options.on_url(std::move(url));
    return Outcome::End;
  }
  const std::string* host = header(*head, "Host");
  // The Host value is compared as a prefix, so "localhost:8080" keeps a loopback_host of
  // "localhost"; anything else falls back to 127.0.0.1.
  std::string script_host =
      host && host->compare(0, options.loopback_host.size(), options.loopback_host) == 0 ? options.loopback_host
                                                                                          : "127.0.0.1";
  if (!write_all(c.fd, redirect_answer(options.page, script_host, port), std::chrono::milliseconds(2000)))
    log::error(kTarget, "Failed to write the answer to a connection");
  ::shutdown(c.fd, SHUT_WR);
  return Outcome::Close;
}

void RedirectListener::State::run() {
  std::list<Connection> conns;
  // Only marks the connection; the list is pruned after the read loop, so it stays aligned with
  // fds until then.
  auto close_conn = [](Connection& c) {
    if (c.fd >= 0) ::close(c.fd);
    c.fd = -1;
  };
  bool ending = false;
  while (!ending) {
    std::vector<pollfd> fds;
    fds.push_back({wake_fd, POLLIN, 0});
    fds.push_back({listen_fd, POLLIN, 0});
    auto now = Clock::now();
    // With no connections, poll waits at most an hour or until the listening socket or the eventfd
    // wakes it.
    auto next = now + std::chrono::hours(1);
    for (auto& c : conns) {
      fds.push_back({c.fd, POLLIN, 0});
      next = std::min(next, c.deadline);
    }
    // The extra millisecond keeps poll from waking just before a deadline that integer truncation
    // cut short; a deadline already past gives 0.
    int timeout = int(std::max<long long>(
        0, std::chrono::duration_cast<std::chrono::milliseconds>(next - now).count() + 1));
    int n = ::poll(fds.data(), fds.size(), timeout);
    if (n < 0) {
      if (errno == EINTR) continue;
      log::error(kTarget, "poll failed: {}", os_error(errno));
      break;
    }
    // Any event on the eventfd means stop() was called.
    if (fds[0].revents) break;

    auto it = conns.begin();
    // fds[i] from index 2 matches the i-2-th connection because the list does not change until
    // after this loop.
    for (std::size_t i = 2; i < fds.size() && !ending; ++i, ++it) {
      Connection& c = *it;
      if (fds[i].revents == 0) continue;
      char chunk[4096];
      ssize_t r = ::recv(c.fd, chunk, sizeof chunk, 0);
      if (r < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) continue;
      if (r < 0) {
        log::error(kTarget, "Failed to read from a connection: {}", os_error(errno));
        close_conn(c);
        continue;
      }
      c.buffer.append(chunk, std::size_t(r));
      // A read of zero bytes is end of stream.
      switch (examine(c, r == 0)) {
        case Outcome::NeedMore: break;
        case Outcome::Close: close_conn(c); break;
        case Outcome::End: ending = true; break;
      }
    }
    if (ending) break;

    now = Clock::now();
    for (auto& c : conns)
      if (c.fd >= 0 && c.deadline <= now) close_conn(c);
    conns.remove_if([](const Connection& c) { return c.fd < 0; });

    if (fds[1].revents & POLLIN) {
      for (int k = 0; k < kAcceptsPerRound; ++k) {
        int fd = ::accept4(listen_fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
          if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
            log::error(kTarget, "Failed to accept a connection: {}", os_error(errno));
          break;
        }
        // The oldest connection makes way for the new one.
        if (conns.size() >= kMaxConnections) {
          close_conn(conns.front());
          conns.pop_front();
        }
        conns.push_back({fd, {}, Clock::now() + options.read_timeout});
      }
    }
  }
  // Every exit path, including a poll failure, closes all sockets before running is cleared.
  for (auto& c : conns) close_conn(c);
  ::close(listen_fd);
  listen_fd = -1;
  running = false;
}

std::variant<std::unique_ptr<RedirectListener>, std::string> RedirectListener::start(
    RedirectListenerOptions options) {
  auto state = std::make_shared<State>();
  // Reported when options.ports is empty.
  int last_error = EADDRINUSE;
  for (std::uint16_t port : options.ports) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return os_error(errno);
    // Lets a finished attempt's port be bound again at once although its
    // connections still linger in TIME_WAIT; a live listener still refuses.
    int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // A failed bind or listen moves on to the next port, keeping its errno for the final error.
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, SOMAXCONN) != 0) {
      last_error = errno;
      ::close(fd);
      continue;
    }
    sockaddr_in bound{};
    socklen_t len = sizeof bound;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &len) != 0) {
      int err = errno;
      ::close(fd);
      return os_error(err);
    }
    set_nonblocking(fd);
    state->listen_fd = fd;
    // getsockname gives the real port, which differs from the requested one when the list holds 0.
    state->port = ntohs(bound.sin_port);
    break;
  }
  if (state->listen_fd < 0) return os_error(last_error);
  state->wake_fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (state->wake_fd < 0) return os_error(errno);
  // Options are moved only after every step that could fail has succeeded.
  state->options = std::move(options);

  std::unique_ptr<RedirectListener> listener(new RedirectListener());
  listener->port_ = state->port;
  listener->state_ = state;
  // The thread keeps its own shared_ptr, so the state outlives the listener if the thread is
  // detached.
  state->thread = std::thread([s = state] { s->run(); });
  return listener;
}

void RedirectListener::stop() {
  if (!state_) return;
  std::lock_guard lock(state_->stop_mu);
  if (state_->thread.joinable()) {
    std::uint64_t one = 1;
    [[maybe_unused]] auto w = ::write(state_->wake_fd, &one, sizeof one);
    // stop may be called from the listener's own thread (for example inside on_url); joining
    // itself would throw, so it detaches instead.
    if (state_->thread.get_id() == std::this_thread::get_id()) state_->thread.detach();
    else state_->thread.join();
  }
}

bool RedirectListener::running() const { return state_ && state_->running; }

// Destroying the listener stops it and waits for the thread, except from within that thread.
RedirectListener::~RedirectListener() { stop(); }

}  // namespace host
