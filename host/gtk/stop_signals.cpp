// SIGTERM (a desktop session's logout) and SIGINT (Ctrl+C in a terminal).
//
// The first one closes the windows the way their close button does: each
// window's close hook saves what it saves, the loop ends with the last
// window, and the program's own shut-down runs after it. That close runs on
// the main loop, and the close hook may block the loop for as long as what
// it waits for takes (a keyring that does not answer, a keyring prompt that
// nobody answers). So the signals are not taken on the main loop: the
// handlers only write the signal's number into a pipe, and a thread of its
// own reads it. It asks the main loop to close the windows and gives the
// close kStopGrace; a second signal, or a close still unfinished then, ends
// the program at once, after a record of what it did not wait for.
//
// Ending at once loses nothing that was answered: every file the program
// writes is replaced atomically (a temporary file renamed over it), and the
// database keeps every committed transaction in its write-ahead log, which
// the next start reads. Only a step still running is cut short, as a kill
// would cut it, and each one is made to survive a kill.
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <stdexcept>
#include <thread>

#include "host/async.hpp"
#include "host/gtk/gtk_host.hpp"
#include "host/log.hpp"
#include "host/wait_note.hpp"

namespace host::gtk {

namespace {

constexpr const char* kLog = "app_lib::host";

// How long the windows get to close after the first stop signal. A desktop's
// logout waits for the program meanwhile; a close that saves normally takes
// well under a second.
constexpr std::chrono::seconds kStopGrace{5};

int signal_pipe = -1;  // the write end

void on_stop_signal(int signo) {
  // Only async-signal-safe steps here. A full pipe already holds a signal
  // that has not been read: dropping this one changes nothing.
  const int saved = errno;
  const unsigned char byte = static_cast<unsigned char>(signo);
  [[maybe_unused]] ssize_t n = ::write(signal_pipe, &byte, 1);
  errno = saved;
}

const char* signal_name(int signo) { return signo == SIGINT ? "SIGINT" : "SIGTERM"; }

}  // namespace

void GtkApp::install_stop_signals() {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0 || ::fcntl(fds[1], F_SETFL, O_NONBLOCK) != 0)
    throw std::runtime_error("cannot create the pipe for stop signals");
  signal_pipe = fds[1];
  std::thread([this, fd = fds[0]] { watch_stop_signals(fd); }).detach();

  struct sigaction action {};
  action.sa_handler = on_stop_signal;
  sigemptyset(&action.sa_mask);
  // Other threads' system calls go on where the signal interrupted them.
  action.sa_flags = SA_RESTART;
  ::sigaction(SIGTERM, &action, nullptr);
  ::sigaction(SIGINT, &action, nullptr);
}

void GtkApp::watch_stop_signals(int fd) {
  // The handlers run on other threads, so that this one's poll is never
  // interrupted.
  sigset_t all;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, nullptr);

  int first = 0;
  bool deadline_armed = false;
  std::chrono::steady_clock::time_point deadline;
  for (;;) {
    int timeout_ms = -1;
    if (deadline_armed) {
      auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      timeout_ms = left.count() > 0 ? static_cast<int>(left.count()) : 0;
    }
    pollfd wait{fd, POLLIN, 0};
    const int ready = ::poll(&wait, 1, timeout_ms);
    if (ready < 0) {
      if (errno == EINTR) continue;
      log::error(kLog, "Stopped listening for stop signals: poll failed (errno {})", errno);
      return;
    }
    if (ready == 0) {
      deadline_armed = false;
      // The windows closed in time: the rest of the shut-down (the
      // database's close) has limits of its own.
      if (loop_ended_) continue;
      stop_now(first, fmt::format("The windows did not close within {} s of {}", kStopGrace.count(),
                                  signal_name(first)));
    }
    unsigned char byte = 0;
    const ssize_t n = ::read(fd, &byte, 1);
    if (n != 1) {
      if (n < 0 && errno == EINTR) continue;
      return;
    }
    const int signo = byte;
    if (first == 0) {
      first = signo;
      log::info(kLog, "{} received; closing the windows", signal_name(signo));
      run_on_main([this] { close_all_windows(); });
      deadline = std::chrono::steady_clock::now() + kStopGrace;
      deadline_armed = true;
    } else {
      stop_now(signo, fmt::format("{} received while closing", signal_name(signo)));
    }
  }
}

void GtkApp::stop_now(int signo, const std::string& why) {
  const std::string waits = describe_waits(main_thread_);
  log::warn(kLog, "{}; ending now, without waiting for {}", why,
            waits.empty() ? std::string("the close to finish") : waits);
  if (hooks_.stop_now) {
    try {
      hooks_.stop_now();
    } catch (const std::exception& e) {
      log::error(kLog, "The last steps before ending failed: {}", e.what());
    } catch (...) {
      log::error(kLog, "The last steps before ending failed");
    }
  }
  // Standard output and error are left as they are: their stdio locks may
  // be held by a thread that is blocked writing to them. The log's own
  // outputs are flushed, standard output for a bounded time.
  log::flush();
  // The status a shell gives a program that a signal ended: the close did
  // not finish, which 0 would claim.
  ::_exit(128 + signo);
}

}  // namespace host::gtk
