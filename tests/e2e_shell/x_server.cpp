/*
 * Finds a program's window on the X display and acts on it the way a window manager would. The
 * constructor opens the display named by the environment and installs an error handler that
 * swallows X errors. wait_for_window then polls a two-level walk of the window tree from the root.
 * A window matches when it is viewable, its _NET_WM_PID equals the process and its _NET_WM_NAME
 * equals the title. request_close and focus take a window id from that search and send their
 * request over the same connection.
 */
#include "x_server.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <stdexcept>
#include <thread>

namespace e2e {

namespace {

// Returning 0 keeps Xlib's default handler, which ends the process, from running. A failed request
// then shows only as the failing call's return value, which the searches below treat as no match.
int ignore_x_errors(Display*, XErrorEvent*) { return 0; }

// Reads up to 1024 units of the property as raw bytes; an absent property or a failed read gives
// an empty string. Example: a 32-bit property with one item comes back as one long, so where long
// is 8 bytes the string is 8 bytes long.
std::string property(Display* dpy, Window w, const char* name, Atom type) {
  Atom actual;
  int format;
  unsigned long count, after;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(dpy, w, XInternAtom(dpy, name, False), 0, 1024, False, type, &actual, &format, &count, &after,
                         &data) != Success ||
      !data)
    return {};
  // 32-bit properties come back as longs.
  std::size_t unit = format == 32 ? sizeof(long) : std::size_t(format / 8);
  std::string value(reinterpret_cast<const char*>(data), count * unit);
  XFree(data);
  return value;
}

bool matches(Display* dpy, Window w, pid_t pid, const std::string& title) {
  XWindowAttributes attrs;
  if (!XGetWindowAttributes(dpy, w, &attrs) || attrs.map_state != IsViewable) return false;
  std::string owner = property(dpy, w, "_NET_WM_PID", XA_CARDINAL);
  // The pid is read from the first long of the property, so a property shorter than one long never
  // matches.
  if (owner.size() < sizeof(long) || *reinterpret_cast<const long*>(owner.data()) != pid) return false;
  return property(dpy, w, "_NET_WM_NAME", XInternAtom(dpy, "UTF8_STRING", False)) == title;
}

// Without a window manager top-level windows are children of the root; one
// level more covers a reparenting one.
Window find(Display* dpy, Window w, pid_t pid, const std::string& title, int depth) {
  // Depth 0 is the root itself and is never tested. Depth 1 is its children and depth 2 their
  // children; after depth 2 the walk goes no deeper.
  if (depth > 0 && matches(dpy, w, pid, title)) return w;
  if (depth == 2) return 0;
  Window root_return, parent_return, *children = nullptr;
  unsigned int n = 0;
  if (!XQueryTree(dpy, w, &root_return, &parent_return, &children, &n)) return 0;
  Window found = 0;
  // The first match in XQueryTree's order ends the loop, and the remaining siblings are not
  // visited.
  for (unsigned int i = 0; i < n && !found; ++i) found = find(dpy, children[i], pid, title, depth + 1);
  if (children) XFree(children);
  return found;
}

}  // namespace

XServer::XServer() : dpy_(XOpenDisplay(nullptr)) {
  if (!dpy_) throw std::runtime_error("no X display: run inside scripts/headless-env");
  // Windows come and go while they are searched.
  XSetErrorHandler(ignore_x_errors);
}

XServer::~XServer() { XCloseDisplay(static_cast<Display*>(dpy_)); }

XServer::WindowId XServer::wait_for_window(pid_t pid, const std::string& title, std::chrono::milliseconds timeout) {
  auto* dpy = static_cast<Display*>(dpy_);
  auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    // The tree is searched afresh on each turn, so a window mapped between turns is found on the
    // next one. The search runs once even when the timeout is zero.
    if (Window w = find(dpy, DefaultRootWindow(dpy), pid, title, 0)) return w;
    if (std::chrono::steady_clock::now() > deadline) return 0;
    // The deadline is checked only after a search, so a window found on the last try is still
    // returned.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

void XServer::request_close(WindowId window) {
  auto* dpy = static_cast<Display*>(dpy_);
  XEvent ev{};
  ev.xclient.type = ClientMessage;
  ev.xclient.window = window;
  // The WM_PROTOCOLS message carrying WM_DELETE_WINDOW in its first long is the close request.
  // With an empty event mask, XSendEvent delivers it to the client that created the window.
  ev.xclient.message_type = XInternAtom(dpy, "WM_PROTOCOLS", False);
  ev.xclient.format = 32;
  ev.xclient.data.l[0] = long(XInternAtom(dpy, "WM_DELETE_WINDOW", False));
  ev.xclient.data.l[1] = CurrentTime;
  XSendEvent(dpy, window, False, NoEventMask, &ev);
  // XFlush sends the request without waiting for the program to act on it.
  XFlush(dpy);
}

void XServer::focus(WindowId window) {
  auto* dpy = static_cast<Display*>(dpy_);
  XSetInputFocus(dpy, window, RevertToParent, CurrentTime);
  // XSync waits until the server has handled the focus change, so input sent next goes to this
  // window.
  XSync(dpy, False);
}

}  // namespace e2e
