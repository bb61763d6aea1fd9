#include "src/lib.hpp"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <functional>
#include <memory>
#include <string>

#include "config/app_context.hpp"
#include "config/permissions.hpp"
#include "host/app.hpp"
#include "host/async.hpp"
#include "host/clipboard.hpp"
#include "host/credential_store.hpp"
#include "host/facilities.hpp"
#include "host/file_dialogs.hpp"
#include "host/log.hpp"
#include "host/permissions.hpp"
#include "host/wait_note.hpp"
#include "src/app_state/app_state.hpp"
#include "src/commands/command_table.hpp"
#include "src/db/connection.hpp"
#include "src/db/db_path.hpp"
#include "src/db/startup.hpp"
#include "src/db/unfinished_copies.hpp"

namespace quillvane {

namespace {

constexpr const char* kTarget = "app_lib";

// A service that is one step at start (or none: its work happens elsewhere,
// on demand).
class StepService : public host::Service {
 public:
  StepService(std::string name, std::function<void(host::App&)> step) : name_(std::move(name)), step_(std::move(step)) {}
  std::string_view name() const override { return name_; }
  void start(host::App& app) override {
    if (step_) step_(app);
  }

 private:
  std::string name_;
  std::function<void(host::App&)> step_;
};

std::unique_ptr<host::Service> step(std::string name, std::function<void(host::App&)> fn = {}) {
  return std::make_unique<StepService>(std::move(name), std::move(fn));
}

void register_services(host::AppBuilder& builder, std::shared_ptr<const host::PermissionTable> permissions) {
  auto facilities = host::make_facility_services(
      host::FacilityPlatform{host::gtk::make_file_dialogs(), host::gtk::make_clipboard(), host::gio_uri_launcher()},
      std::move(permissions));
  // The order is the start order. The single-instance decision itself is
  // taken by the builder before the first service starts, so that a later
  // launch touches nothing; the redirect listener is started per sign-in
  // attempt and the updater per update check.
  builder.service(step("single-instance"))
      .service(step("redirect listener"))
      .service(std::move(facilities.store))
      .service(step("updater"))
      .service(step("logging",
                    [](host::App& app) {
                      host::log::init(app.dirs().log, app.context().config.product_name + ".log");
                    }))
      .service(std::move(facilities.fs))
      .service(std::move(facilities.persisted_scope))
      .service(std::move(facilities.clipboard))
      .service(std::move(facilities.dialog))
      .service(std::move(facilities.shell))
      .service(std::move(facilities.opener))
      .service(std::move(facilities.core));
}

void on_second_instance(host::App& app, host::SecondInstance) {
  // The later launch's arguments and directory are not used: a
  // "quillvane:" URL that the desktop launched it with is not read either.
  host::log::info(kTarget, "A later launch handed over; showing the main window");
  if (host::Window* main = app.window("main")) {
    main->show();
    main->set_focus();
  }
}

void load_state(host::App& app) { app.state().manage<AppState>(load_app_state(app.dirs().data)); }

void setup_app(host::App& app) {
  host::WaitNote note("the database start-up");
  try {
    host::block_on(db::init_database(app));
  } catch (const db::DbError& e) {
    db::fail_startup(app, e);
  } catch (const std::exception& e) {
    db::fail_startup(app, db::DbError(e.what()));
  }
  // Copies that a kill cut short; a failure here costs only disk space.
  try {
    host::block_on(db::finish_unfinished_copies(app.dirs().data));
  } catch (const std::exception& e) {
    host::log::warn(kTarget, "Failed to clear unfinished copies: {}", e.what());
  }
}

void on_window_event(host::App& app, host::Window&, host::WindowEvent event) {
  if (event != host::WindowEvent::CloseRequested) return;
  // Blocks the main thread until both files are written; the close goes on
  // whatever the save did.
  host::WaitNote note("the settings save on close");
  save_state_on_close(app);
}

}  // namespace

int run(int argc, char** argv) {
  auto outcome = config::build_app_context_on_config_thread();
  if (!outcome.context) {
    std::fprintf(stderr, "%s\n", outcome.error.c_str());
    return 101;
  }
  host::AppContext context = std::move(*outcome.context);
  auto permissions = context.permissions ? context.permissions : config::default_permission_table();
  host::set_credential_store(host::make_secret_service_store(context.config.credential_schema));

  host::AppBuilder builder;
  register_services(builder, permissions);

  builder.on_second_instance(on_second_instance)
      .on_started(load_state)
      .on_setup(setup_app)
      .on_command(commands::dispatch_command)
      .on_window_event(on_window_event)
      .on_stop_now(db::close_database_without_waiting)
      .permission_check(host::make_permission_check(permissions, config::access_token_grants()));

  int status = 0;
  try {
    status = builder.run(std::move(context), argc, argv);
  } catch (const std::exception& e) {
    host::log::flush();
    std::fprintf(stderr, "error while running the application: %s\n", e.what());
    return 101;
  }
  // The last window has closed (its close button, the automation session's
  // end, SIGTERM or SIGINT; a stop signal whose close does not finish in
  // time ends the program from the host instead: host/gtk/stop_signals.cpp).
  // The database is closed first, so that the file alone holds what was
  // written; then the process ends at once: commands still running on the
  // pool (an HTTP request, a database call) would otherwise hold it while
  // static destructors join their workers.
  {
    host::WaitNote note("the database's close");
    db::close_database();
  }
  host::log::flush();
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(status);
}

}  // namespace quillvane
