// Internal to the GTK backend: the application object and the pieces that
// hang off it. Nothing outside host/gtk includes this.
#pragma once
#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "host/app.hpp"
#include "host/file_dialogs.hpp"

namespace host::gtk {

class GtkApp;

class GtkHostWindow : public Window {
 public:
  GtkHostWindow(GtkApp& app, const WindowConfig& config);
  ~GtkHostWindow() override;
  const std::string& label() const override { return label_; }
  void show() override;
  void set_focus() override;
  void close() override;

  // Main thread only.
  GtkWindow* gtk_window() const { return window_; }
  WebKitWebView* view() const { return view_; }
  bool closed() const { return closed_.load(); }
  void present();
  // Closes the window whatever state GTK holds it in (gtk_window_close does
  // nothing for a window that is not realized): runs the close hook, then
  // destroys it.
  void close_now();

 private:
  void finish_close();
  static gboolean on_close_request(GtkWindow*, gpointer self);
  static void on_active(GObject*, GParamSpec*, gpointer self);
  static void on_size(GObject*, GParamSpec*, gpointer self);
  static void on_view_close(WebKitWebView*, gpointer self);

  GtkApp& app_;
  std::string label_;
  GtkWindow* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  std::atomic<bool> closed_{false};
  bool closing_ = false;  // main thread
};

struct Hooks {
  std::function<void(App&, SecondInstance)> second_instance;
  std::function<void(App&)> started;
  std::function<void(App&)> setup;
  CommandHandler command;
  std::function<void(App&, Window&, WindowEvent)> window_event;
  PermissionCheck permission_check;
  std::function<void()> stop_now;
};

// Native modal dialogs; blocking from any thread.
class GtkDialogs : public Dialogs {
 public:
  explicit GtkDialogs(GtkApp& app) : app_(app) {}
  void message(const std::string& title, const std::string& text, MessageKind kind) override;
  bool ask(const std::string& title, const std::string& text, const std::string& ok_label,
           const std::string& cancel_label, MessageKind kind) override;
  // Main thread, without blocking: `done` gets the chosen button's index
  // (or the cancel index when the dialog was dismissed).
  void choose_async(const std::string& title, const std::string& text, MessageKind kind,
                    std::vector<std::string> buttons, int cancel_index, std::function<void(int)> done);

 private:
  int choose_blocking(const std::string& title, const std::string& text, MessageKind kind,
                      std::vector<std::string> buttons, int cancel_index);
  GtkApp& app_;
};

class GtkApp : public App {
 public:
  GtkApp(AppContext context, AppDirs dirs, Hooks hooks, bool automation);
  ~GtkApp() override;

  const AppContext& context() const override { return context_; }
  const AppDirs& dirs() const override { return dirs_; }
  StateRegistry& state() override { return state_; }
  Dialogs& dialogs() override { return dialogs_; }
  FacilityRegistry& facilities() override { return facilities_; }
  Window* window(std::string_view label) override;
  void exit(int code) override;
  void set_download_handler(std::shared_ptr<DownloadHandler> handler) override;
  std::shared_ptr<DownloadHandler> download_handler();

  // Main thread.
  void create_windows();
  int run_loop();
  void window_gone(GtkHostWindow& window);
  // Closes every open window as its close button would (the close hook runs
  // for each); the loop ends with the last one.
  void close_all_windows();
  void emit(Window& window, WindowEvent event);
  const Hooks& hooks() const { return hooks_; }
  bool automation() const { return automation_; }
  WebKitWebContext* web_context() const { return web_context_; }
  WebKitNetworkSession* network_session() const { return network_session_; }
  GtkWindow* main_gtk_window();
  // The main view handed to an automation session, when one exists.
  WebKitWebView* main_view();

 private:
  void setup_web_context();
  void register_app_info();
  // SIGTERM and SIGINT (stop_signals.cpp).
  void install_stop_signals();
  void watch_stop_signals(int fd);
  [[noreturn]] void stop_now(int signo, const std::string& why);

  AppContext context_;
  AppDirs dirs_;
  Hooks hooks_;
  bool automation_;
  StateRegistry state_;
  GtkDialogs dialogs_;
  FacilityRegistry facilities_;
  WebKitWebContext* web_context_ = nullptr;
  WebKitNetworkSession* network_session_ = nullptr;
  GMainLoop* loop_ = nullptr;
  int exit_code_ = 0;
  bool stop_requested_ = false;  // main thread
  std::thread::id main_thread_;
  // Set once the event loop has ended: the windows are closed and what is
  // left of the shut-down has limits of its own.
  std::atomic<bool> loop_ended_{false};
  mutable std::mutex windows_mu_;
  // Windows live as long as the application: pointers handed out by window()
  // stay valid on any thread; a closed window ignores requests.
  std::vector<std::unique_ptr<GtkHostWindow>> windows_;
  int open_windows_ = 0;
  std::mutex download_mu_;
  std::shared_ptr<DownloadHandler> download_handler_;
};

// True on the thread that runs the GTK main loop.
bool is_main_thread();

// The asset scheme (asset_scheme_gtk.cpp).
void register_asset_scheme(GtkApp& app, WebKitWebContext* context);

// The message bridge (bridge_gtk.cpp): installs the page shim and the message
// handler on `manager` for the window `label`.
void install_bridge(GtkApp& app, WebKitUserContentManager* manager, WebKitWebView* view, const std::string& label);

// Downloads of the views of `session` (downloads_gtk.cpp): each one waits for
// the application's download handler to choose where it goes.
void install_download_handling(GtkApp& app, WebKitNetworkSession* session);

// Navigation policy, new windows and the page's alert/confirm (navigation_gtk.cpp).
void install_navigation_policy(GtkApp& app, WebKitWebView* view);
// Opens an outside address in the default application through GIO; false
// when the scheme is not one we hand out.
bool open_externally(const std::string& uri);

// One chooser filter: extensions without the dot, "*" for every file
// (file_dialogs_gtk.cpp). The caller owns the returned filter.
GtkFileFilter* make_file_filter(const FileFilter& filter);

// Single-instance guard (single_instance.cpp).
class SingleInstance {
 public:
  // Hands over to a running instance and returns true, or becomes the
  // instance that later launches hand over to and returns false.
  static std::unique_ptr<SingleInstance> acquire(const std::string& identifier, const SecondInstance& me,
                                                 bool& handed_over);
  ~SingleInstance();
  // Starts accepting handovers on the shared pool; `handler` runs on a pool worker.
  void listen(std::function<void(SecondInstance)> handler);

  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace host::gtk
