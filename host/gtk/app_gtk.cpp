// The application builder and the application over GTK 4 + WebKitGTK 6.0.
#include <filesystem>
#include <unistd.h>

#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <thread>

#include "host/async.hpp"
#include "host/fs_util.hpp"
#include "host/gtk/gtk_host.hpp"
#include "host/log.hpp"
#include "host/src/asset_scheme.hpp"

namespace host {

struct AppBuilder::Impl {
  std::vector<std::unique_ptr<Service>> services;
  gtk::Hooks hooks;
};

AppBuilder::AppBuilder() : impl_(std::make_unique<Impl>()) {}
AppBuilder::~AppBuilder() = default;

AppBuilder& AppBuilder::service(std::unique_ptr<Service> service) {
  impl_->services.push_back(std::move(service));
  return *this;
}
AppBuilder& AppBuilder::on_second_instance(std::function<void(App&, SecondInstance)> handler) {
  impl_->hooks.second_instance = std::move(handler);
  return *this;
}
AppBuilder& AppBuilder::on_started(std::function<void(App&)> hook) {
  impl_->hooks.started = std::move(hook);
  return *this;
}
AppBuilder& AppBuilder::on_setup(std::function<void(App&)> hook) {
  impl_->hooks.setup = std::move(hook);
  return *this;
}
AppBuilder& AppBuilder::on_command(CommandHandler handler) {
  impl_->hooks.command = std::move(handler);
  return *this;
}
AppBuilder& AppBuilder::on_window_event(std::function<void(App&, Window&, WindowEvent)> hook) {
  impl_->hooks.window_event = std::move(hook);
  return *this;
}
AppBuilder& AppBuilder::permission_check(PermissionCheck check) {
  impl_->hooks.permission_check = std::move(check);
  return *this;
}
AppBuilder& AppBuilder::on_stop_now(std::function<void()> hook) {
  impl_->hooks.stop_now = std::move(hook);
  return *this;
}

namespace {

constexpr const char* kHostVersion = "1.0.0";
constexpr const char* kLog = "app_lib::host";

// Our own flags, taken out before anything else parses the command line.
struct Flags {
  bool automation = false;
  std::vector<std::string> rest;
};

Flags take_flags(int argc, char** argv) {
  Flags f;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--automation") == 0) f.automation = true;
    else f.rest.emplace_back(argv[i]);
  }
  return f;
}

std::string current_dir() {
  char buf[PATH_MAX];
  return ::getcwd(buf, sizeof(buf)) ? std::string(buf) : std::string();
}

gboolean invoke_fn(gpointer data) {
  auto* fn = static_cast<std::function<void()>*>(data);
  try {
    (*fn)();
  } catch (const std::exception& e) {
    log::error(kLog, "main-thread task failed: {}", e.what());
  } catch (...) {
    log::error(kLog, "main-thread task failed");
  }
  return G_SOURCE_REMOVE;
}

void free_fn(gpointer data) { delete static_cast<std::function<void()>*>(data); }

std::thread::id main_thread;

}  // namespace

int AppBuilder::run(AppContext context, int argc, char** argv) {
  Flags flags = take_flags(argc, argv);

  // Single-instance decision before anything else: a later launch hands over
  // and leaves without touching logging or settings.
  SecondInstance me{flags.rest, current_dir()};
  bool handed_over = false;
  auto guard = gtk::SingleInstance::acquire(context.config.identifier, me, handed_over);
  if (handed_over) {
    std::fflush(stdout);
    std::_Exit(0);
  }

  if (!gtk_init_check()) throw std::runtime_error("cannot open a display");

  // On the main thread the task runs at once. From elsewhere it is queued on
  // the default context: g_main_context_invoke would run it on the calling
  // thread whenever the main thread does not hold the context at that moment
  // (for instance while the start-up hook blocks it).
  main_thread = std::this_thread::get_id();
  set_main_invoker([](std::function<void()> fn) {
    if (std::this_thread::get_id() == main_thread) {
      auto* heap = new std::function<void()>(std::move(fn));
      invoke_fn(heap);
      free_fn(heap);
      return;
    }
    g_idle_add_full(G_PRIORITY_DEFAULT, invoke_fn, new std::function<void()>(std::move(fn)), free_fn);
  });

  AppDirs dirs = AppDirs::for_identifier(context.config.identifier);
  auto app = std::make_unique<gtk::GtkApp>(std::move(context), std::move(dirs), impl_->hooks, flags.automation);

  gtk::GtkApp* raw = app.get();
  if (guard) {
    auto handler = impl_->hooks.second_instance;
    guard->listen([raw, handler](SecondInstance launch) {
      if (handler) handler(*raw, std::move(launch));
    });
  }

  for (auto& s : impl_->services) s->start(*app);
  if (impl_->hooks.started) impl_->hooks.started(*app);

  app->create_windows();
  if (impl_->hooks.setup) impl_->hooks.setup(*app);
  int code = app->run_loop();
  log::flush();
  // The listener must stop before the application it calls into goes away.
  guard.reset();
  // WebKit's objects are released by the process ending; tearing them down
  // one by one only slows the exit.
  app.release();
  return code;
}

namespace gtk {

bool is_main_thread() { return std::this_thread::get_id() == main_thread; }

GtkApp::GtkApp(AppContext context, AppDirs dirs, Hooks hooks, bool automation)
    : context_(std::move(context)), dirs_(std::move(dirs)), hooks_(std::move(hooks)), automation_(automation),
      dialogs_(*this), main_thread_(std::this_thread::get_id()) {
  loop_ = g_main_loop_new(nullptr, FALSE);
  // The identifier is the window's application id (Wayland) and WM_CLASS
  // name (X11), which the desktop matches to the installed
  // "<identifier>.desktop" entry, and the name of its icon in the theme.
  g_set_prgname(context_.config.identifier.c_str());
  g_set_application_name(context_.config.product_name.c_str());
  gtk_window_set_default_icon_name(context_.config.identifier.c_str());
  register_app_info();
  setup_web_context();
  install_stop_signals();
}

void GtkApp::close_all_windows() {
  std::vector<GtkHostWindow*> open;
  {
    std::lock_guard lock(windows_mu_);
    for (auto& w : windows_)
      if (!w->closed()) open.push_back(w.get());
  }
  // Nothing left to close: the loop may not have started yet, so it is told
  // not to wait for a window.
  if (open.empty()) {
    stop_requested_ = true;
    if (g_main_loop_is_running(loop_)) g_main_loop_quit(loop_);
    return;
  }
  for (auto* w : open) w->close_now();
}

GtkApp::~GtkApp() {
  // The watcher of stop signals calls into this object.
  ::signal(SIGTERM, SIG_DFL);
  ::signal(SIGINT, SIG_DFL);
  if (loop_) g_main_loop_unref(loop_);
}

void GtkApp::register_app_info() {
  auto text = [](std::string value) {
    return [value](CommandMessage&& call) { call.reply->resolve(Json(value)); };
  };
  facilities_.add("plugin:app|name", text(context_.config.product_name));
  facilities_.add("plugin:app|version", text(context_.config.version));
  facilities_.add("plugin:app|identifier", text(context_.config.identifier));
  facilities_.add("plugin:app|host_version", text(kHostVersion));
  // Not installed from a package bundle: there is no bundle type to report.
  facilities_.add("plugin:app|bundle_type", [](CommandMessage&& call) { call.reply->resolve(Json(nullptr)); });
}

void GtkApp::setup_web_context() {
  web_context_ = webkit_web_context_get_default();
  register_asset_scheme(*this, web_context_);
  if (automation_) {
    webkit_web_context_set_automation_allowed(web_context_, TRUE);
    g_signal_connect(web_context_, "automation-started",
                     G_CALLBACK(+[](WebKitWebContext*, WebKitAutomationSession* session, gpointer self) {
                       auto* app = static_cast<GtkApp*>(self);
                       WebKitApplicationInfo* info = webkit_application_info_new();
                       webkit_application_info_set_name(info, app->context().config.product_name.c_str());
                       webkit_automation_session_set_application_info(session, info);
                       webkit_application_info_unref(info);
                       g_signal_connect(session, "create-web-view",
                                        G_CALLBACK(+[](WebKitAutomationSession*, gpointer self) -> WebKitWebView* {
                                          return static_cast<GtkApp*>(self)->main_view();
                                        }),
                                        self);
                     }),
                     this);
    network_session_ = webkit_web_context_get_network_session_for_automation(web_context_);
  } else {
    // WebKit's sandbox refuses to start when its data folders cannot exist;
    // the application must still run far enough to report why (for instance
    // the data directory failure dialog), so fall back to a session in memory.
    std::error_code data_ec, cache_ec;
    auto data = dirs_.local_data / "webview";
    auto cache = dirs_.cache / "webview";
    data_ec = fs::create_private_directories(dirs_.local_data, data);
    std::filesystem::create_directories(cache, cache_ec);
    if (!data_ec && !cache_ec && std::filesystem::is_directory(data, data_ec) &&
        std::filesystem::is_directory(cache, cache_ec)) {
      network_session_ = webkit_network_session_new(data.c_str(), cache.c_str());
    } else {
      log::warn(kLog, "web view data folders unavailable; using a session kept in memory");
      network_session_ = webkit_network_session_new_ephemeral();
    }
  }
  install_download_handling(*this, network_session_);
}

Window* GtkApp::window(std::string_view label) {
  std::lock_guard lock(windows_mu_);
  for (auto& w : windows_)
    if (w->label() == label && !w->closed()) return w.get();
  return nullptr;
}

WebKitWebView* GtkApp::main_view() {
  auto* w = static_cast<GtkHostWindow*>(window("main"));
  return w ? w->view() : nullptr;
}

GtkWindow* GtkApp::main_gtk_window() {
  auto* w = static_cast<GtkHostWindow*>(window("main"));
  return w ? w->gtk_window() : nullptr;
}

void GtkApp::set_download_handler(std::shared_ptr<DownloadHandler> handler) {
  std::lock_guard lock(download_mu_);
  download_handler_ = std::move(handler);
}

std::shared_ptr<DownloadHandler> GtkApp::download_handler() {
  std::lock_guard lock(download_mu_);
  return download_handler_;
}

void GtkApp::exit(int code) {
  log::flush();
  std::fflush(stdout);
  std::fflush(stderr);
  // Ends at once, from any thread: a stop on a failure path must not wait
  // for the event loop or for pool workers that may be busy.
  std::_Exit(code);
}

void GtkApp::create_windows() {
  for (const auto& config : context_.config.windows) {
    auto w = std::make_unique<GtkHostWindow>(*this, config);
    GtkHostWindow* raw = w.get();
    {
      std::lock_guard lock(windows_mu_);
      windows_.push_back(std::move(w));
      ++open_windows_;
    }
      raw->present();
  }
}

int GtkApp::run_loop() {
  if (open_windows_ == 0 || stop_requested_) {
    loop_ended_ = true;
    return exit_code_;
  }
  if (automation_) {
    // The driver that launched us may end without closing the session's view
    // (killed, or gone before it sent the close): then close our windows too,
    // so a driven program never outlives its driver.
    static pid_t driver = ::getppid();
    g_timeout_add(250, +[](gpointer self) -> gboolean {
      if (::getppid() == driver) return G_SOURCE_CONTINUE;
      static_cast<GtkApp*>(self)->close_all_windows();
      return G_SOURCE_REMOVE;
    }, this);
  }
  g_main_loop_run(loop_);
  loop_ended_ = true;
  return exit_code_;
}

void GtkApp::window_gone(GtkHostWindow&) {
  if (--open_windows_ == 0) g_main_loop_quit(loop_);
}

void GtkApp::emit(Window& window, WindowEvent event) {
  if (!hooks_.window_event) return;
  try {
    hooks_.window_event(*this, window, event);
  } catch (const std::exception& e) {
    log::error(kLog, "window event hook failed: {}", e.what());
  } catch (...) {
    log::error(kLog, "window event hook failed");
  }
}

// ---- windows ----

GtkHostWindow::GtkHostWindow(GtkApp& app, const WindowConfig& config) : app_(app), label_(config.label) {
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_enable_javascript(settings, TRUE);
  // The interface is a document of text and controls that paints fine on the
  // CPU; compositing through GL gives the web process its own GL context and
  // layer buffers, about 110 MB more resident memory at rest (and on machines
  // without a GPU driver, llvmpipe doing the same work on the CPU anyway).
  // A window driven by WebKitWebDriver keeps GL compositing: the driver's
  // screenshots wait for a composited frame, which never comes without it.
  if (!app.automation())
    webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", app.web_context(), "network-session",
                                       app.network_session(), "user-content-manager", content, "settings", settings,
                                       "is-controlled-by-automation", app.automation() ? TRUE : FALSE, nullptr));
  g_object_unref(settings);
  g_object_unref(content);
  install_bridge(app, webkit_web_view_get_user_content_manager(view_), view_, label_);
  install_navigation_policy(app, view_);
  g_signal_connect(view_, "close", G_CALLBACK(on_view_close), this);

  window_ = GTK_WINDOW(gtk_window_new());
  gtk_window_set_title(window_, config.title.c_str());
  gtk_window_set_default_size(window_, config.width, config.height);
  gtk_window_set_resizable(window_, TRUE);
  // GTK 4 has no minimum window size of its own: the content's size request is it.
  if (config.min_width > 0 || config.min_height > 0)
    gtk_widget_set_size_request(GTK_WIDGET(view_), config.min_width, config.min_height);
  gtk_window_set_child(window_, GTK_WIDGET(view_));
  g_object_ref(window_);  // kept until the application ends, so late requests find a live object
  g_signal_connect(window_, "close-request", G_CALLBACK(on_close_request), this);
  g_signal_connect(window_, "notify::is-active", G_CALLBACK(on_active), this);
  g_signal_connect(window_, "notify::default-width", G_CALLBACK(on_size), this);
  g_signal_connect(window_, "notify::default-height", G_CALLBACK(on_size), this);

  // Loading starts before the window is presented: the page is ready sooner.
  std::string url = asset_origin(app.context().config.asset_scheme) + "/";
  std::string page = config.url;
  if (page.find("://") != std::string::npos) url = page;
  else url += page.starts_with("/") ? page.substr(1) : page;
  webkit_web_view_load_uri(view_, url.c_str());
}

GtkHostWindow::~GtkHostWindow() = default;

void GtkHostWindow::present() {
  if (!closed_) gtk_window_present(window_);
}

void GtkHostWindow::show() {
  run_on_main([this] {
    if (!closed_) gtk_widget_set_visible(GTK_WIDGET(window_), TRUE);
  });
}

void GtkHostWindow::set_focus() {
  run_on_main([this] {
    if (!closed_) gtk_window_present(window_);
  });
}

void GtkHostWindow::close() {
  run_on_main([this] { close_now(); });
}

void GtkHostWindow::close_now() {
  if (closing_) return;
  closing_ = true;
  app_.emit(*this, WindowEvent::CloseRequested);
  finish_close();
  gtk_window_destroy(window_);
}

void GtkHostWindow::finish_close() {
  if (closed_.exchange(true)) return;
  app_.emit(*this, WindowEvent::Destroyed);
  app_.window_gone(*this);
}

gboolean GtkHostWindow::on_close_request(GtkWindow*, gpointer self) {
  auto* w = static_cast<GtkHostWindow*>(self);
  if (w->closing_) return FALSE;
  w->closing_ = true;
  // The hook runs to its end (the state save blocks here); the close goes on
  // whatever it did, and GTK destroys the window once this returns.
  w->app_.emit(*w, WindowEvent::CloseRequested);
  w->finish_close();
  return FALSE;
}

void GtkHostWindow::on_active(GObject*, GParamSpec*, gpointer self) {
  auto* w = static_cast<GtkHostWindow*>(self);
  if (w->closed_) return;
  w->app_.emit(*w, gtk_window_is_active(w->window_) ? WindowEvent::Focused : WindowEvent::Unfocused);
}

void GtkHostWindow::on_size(GObject*, GParamSpec*, gpointer self) {
  auto* w = static_cast<GtkHostWindow*>(self);
  if (!w->closed_) w->app_.emit(*w, WindowEvent::Resized);
}

void GtkHostWindow::on_view_close(WebKitWebView*, gpointer self) {
  // Ending an automation session closes the view: close the window with it.
  static_cast<GtkHostWindow*>(self)->close_now();
}

}  // namespace gtk
}  // namespace host
