// The private X server of scripts/headless-env, seen as a window manager sees
// it: find a program's windows, send the close request of a window's close
// button, give a window the keyboard focus. Xlib's macros stay in x_server.cpp.
#pragma once
#include <sys/types.h>

#include <chrono>
#include <string>

namespace e2e {

class XServer {
 public:
  using WindowId = unsigned long;

  XServer();  // throws without a display
  ~XServer();
  XServer(const XServer&) = delete;
  XServer& operator=(const XServer&) = delete;

  // A mapped top-level window of process `pid` titled `title`; 0 when none
  // appeared within `timeout`.
  WindowId wait_for_window(pid_t pid, const std::string& title, std::chrono::milliseconds timeout);
  // What the window manager sends when the user clicks a window's close button.
  void request_close(WindowId window);
  // Gives `window` the keyboard focus, as a window manager does on a click.
  void focus(WindowId window);

 private:
  void* dpy_;
};

}  // namespace e2e
