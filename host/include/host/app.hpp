// The desktop web-view host: an application builder with services, one
// window per configured label with a WebKit web view, the asset scheme, the
// message bridge, managed state, window events and dialogs. The application
// includes no GTK or WebKit header: this is its whole view of the platform.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "host/app_context.hpp"
#include "host/command.hpp"
#include "host/dialogs.hpp"
#include "host/dirs.hpp"
#include "host/downloads.hpp"
#include "host/facility.hpp"
#include "host/state_registry.hpp"

namespace host {

class Window {
 public:
  virtual ~Window() = default;
  virtual const std::string& label() const = 0;
  // Both are carried out on the main thread; callable from any thread.
  virtual void show() = 0;
  virtual void set_focus() = 0;
  virtual void close() = 0;
};

enum class WindowEvent { CloseRequested, Destroyed, Focused, Unfocused, Resized, Moved };

class App {
 public:
  virtual ~App() = default;
  virtual const AppContext& context() const = 0;
  virtual const AppDirs& dirs() const = 0;
  virtual StateRegistry& state() = 0;
  virtual Dialogs& dialogs() = 0;
  virtual FacilityRegistry& facilities() = 0;
  // nullptr when no window has that label (yet).
  virtual Window* window(std::string_view label) = 0;
  // Ends the event loop and the process with `code` (after flushing the log).
  virtual void exit(int code) = 0;
  // Where the page's downloads are asked to go. Without a handler every
  // download is refused: nothing is ever saved without the user choosing where.
  virtual void set_download_handler(std::shared_ptr<DownloadHandler> handler) { (void)handler; }
};

// A platform service, registered in order and started in that order when the
// application is built. `start` runs on the main thread before the event loop.
class Service {
 public:
  virtual ~Service() = default;
  virtual std::string_view name() const = 0;
  virtual void start(App& app) = 0;
};

struct SecondInstance {
  std::vector<std::string> args;
  std::string cwd;
};

class AppBuilder {
 public:
  AppBuilder();
  ~AppBuilder();
  AppBuilder& service(std::unique_ptr<Service> service);
  // The single-instance guard is always first; this sets its handler, which
  // runs on a pool worker in the running instance when a later launch hands over.
  AppBuilder& on_second_instance(std::function<void(App&, SecondInstance)> handler);
  // Runs on the main thread once every service has started (logging runs),
  // before any window exists: where the application loads and manages its state.
  AppBuilder& on_started(std::function<void(App&)> hook);
  AppBuilder& on_setup(std::function<void(App&)> hook);
  AppBuilder& on_command(CommandHandler handler);
  AppBuilder& on_window_event(std::function<void(App&, Window&, WindowEvent)> hook);
  AppBuilder& permission_check(PermissionCheck check);
  // Runs when a stop signal ends the program without waiting for its close
  // (a second SIGTERM or SIGINT, or a close not finished in time), on a
  // thread of its own while the main thread may be blocked, just before the
  // process ends: only steps that need no wait, and never a lock that a
  // blocked thread may hold.
  AppBuilder& on_stop_now(std::function<void()> hook);

  // Builds the application (single-instance decision first: a later launch
  // hands over and the process exits 0 here), starts the services, creates
  // the windows, calls the setup hook and runs the event loop. Returns the
  // exit status when the last window has closed. Throws std::runtime_error
  // when the application cannot be built or run.
  int run(AppContext context, int argc, char** argv);

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace host
