// One running instance per user: a lock file decides who is first, a Unix
// socket beside it carries a later launch's arguments to the running one.
// Both live in $XDG_RUNTIME_DIR (private to the user), so nothing here reads
// a settings file or writes a log line: the decision comes before either.
#include <asio/local/stream_protocol.hpp>
#include <asio/experimental/as_tuple.hpp>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>

#include "host/async.hpp"
#include "host/gtk/gtk_host.hpp"
#include "host/json.hpp"

namespace host::gtk {

namespace {

constexpr std::size_t kMaxMessage = 1 << 20;

std::filesystem::path runtime_dir() {
  if (const char* d = std::getenv("XDG_RUNTIME_DIR"); d && *d == '/') return d;
  // No runtime directory: a private folder of our own under /tmp.
  auto dir = std::filesystem::temp_directory_path() / ("quillvane-" + std::to_string(::getuid()));
  ::mkdir(dir.c_str(), 0700);
  struct stat st{};
  if (::lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid() || (st.st_mode & 077))
    throw std::runtime_error("no private runtime directory for the single-instance guard");
  return dir;
}

bool send_handover(const std::filesystem::path& socket_path, const std::string& payload) {
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strncpy(addr.sun_path, socket_path.c_str(), sizeof(addr.sun_path) - 1);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0) {
    ::close(fd);
    return false;
  }
  const char* p = payload.data();
  std::size_t left = payload.size();
  while (left > 0) {
    ssize_t n = ::send(fd, p, left, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    p += n;
    left -= std::size_t(n);
  }
  ::shutdown(fd, SHUT_WR);
  // Wait (briefly) for the running instance to take the message.
  timeval tv{2, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv));
  char buf[16];
  while (::recv(fd, buf, sizeof(buf), 0) > 0) {
  }
  ::close(fd);
  return left == 0;
}

}  // namespace

struct SingleInstance::State {
  int lock_fd = -1;
  std::filesystem::path socket_path;
  std::unique_ptr<asio::local::stream_protocol::acceptor> acceptor;
};

std::unique_ptr<SingleInstance> SingleInstance::acquire(const std::string& identifier, const SecondInstance& me,
                                                        bool& handed_over) {
  handed_over = false;
  auto dir = runtime_dir();
  auto lock_path = dir / (identifier + ".lock");
  auto socket_path = dir / (identifier + ".sock");

  int fd = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) throw std::runtime_error("cannot open the single-instance lock: " + std::string(std::strerror(errno)));
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    Json msg = {{"args", me.args}, {"cwd", me.cwd}};
    std::string payload = msg.dump(-1, ' ', false, Json::error_handler_t::replace);
    // The running instance may hold the lock but not listen yet: retry a while.
    for (int i = 0; i < 50 && !send_handover(socket_path, payload); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    handed_over = true;
    return nullptr;
  }

  auto result = std::unique_ptr<SingleInstance>(new SingleInstance);
  result->state_ = std::make_shared<State>();
  result->state_->lock_fd = fd;
  result->state_->socket_path = socket_path;
  // We hold the lock, so any socket file left there belongs to a dead instance.
  ::unlink(socket_path.c_str());
  auto acceptor = std::make_unique<asio::local::stream_protocol::acceptor>(pool());
  asio::local::stream_protocol::endpoint ep(socket_path.string());
  acceptor->open(ep.protocol());
  acceptor->bind(ep);
  ::chmod(socket_path.c_str(), 0600);
  acceptor->listen();
  result->state_->acceptor = std::move(acceptor);
  return result;
}

SingleInstance::~SingleInstance() {
  if (!state_) return;
  asio::error_code ec;
  if (state_->acceptor) state_->acceptor->close(ec);
  ::unlink(state_->socket_path.c_str());
  if (state_->lock_fd >= 0) ::close(state_->lock_fd);
}

namespace {

Async<void> serve(std::shared_ptr<SingleInstance::State> state, std::function<void(SecondInstance)> handler) {
  for (;;) {
    asio::local::stream_protocol::socket peer(co_await asio::this_coro::executor);
    auto [ec] = co_await state->acceptor->async_accept(peer, asio::experimental::as_tuple(asio::use_awaitable));
    if (ec == asio::error::operation_aborted || !state->acceptor->is_open()) co_return;
    if (ec) continue;
    // Only launches by the same user may hand over.
    ucred cred{};
    socklen_t len = sizeof(cred);
    if (::getsockopt(peer.native_handle(), SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || cred.uid != ::getuid())
      continue;
    std::string data;
    char buf[4096];
    for (;;) {
      auto [rec, n] = co_await peer.async_read_some(asio::buffer(buf), asio::experimental::as_tuple(asio::use_awaitable));
      data.append(buf, n);
      if (rec || data.size() > kMaxMessage) break;
    }
    asio::error_code ignore;
    peer.close(ignore);
    SecondInstance launch;
    try {
      Json msg = parse_strict(data);
      if (msg.is_object()) {
        if (auto it = msg.find("args"); it != msg.end() && it->is_array())
          for (auto& a : *it)
            if (a.is_string()) launch.args.push_back(a.get<std::string>());
        if (auto it = msg.find("cwd"); it != msg.end() && it->is_string()) launch.cwd = it->get<std::string>();
      }
    } catch (const std::exception&) {
      // A garbled handover still means "someone launched us again".
    }
    try {
      handler(std::move(launch));
    } catch (...) {
    }
  }
}

}  // namespace

void SingleInstance::listen(std::function<void(SecondInstance)> handler) {
  asio::co_spawn(pool(), serve(state_, std::move(handler)), asio::detached);
}

}  // namespace host::gtk
