/*
 * Wraps each facility registration function in a named Service whose start runs that function, so
 * the handlers are registered only when the service is started, not when it is built.
 * make_facility_services builds one State from the platform and permission table and shares it
 * with all eight services. Stores, scopes and platform hooks set up by one service are therefore
 * seen by the others.
 */
#include "host/log.hpp"
#include "host/src/facilities/facility_state.hpp"

namespace host {

namespace {

using Register = void (*)(App&, std::shared_ptr<facilities::State>);

class FacilityService : public Service {
 public:
  FacilityService(std::string name, std::shared_ptr<facilities::State> state, Register reg)
      : name_(std::move(name)), state_(std::move(state)), reg_(reg) {}
  std::string_view name() const override { return name_; }
  void start(App& app) override { reg_(app, state_); }

 private:
  std::string name_;
  std::shared_ptr<facilities::State> state_;
  Register reg_;
};

// Reads back the dialog-picked paths of earlier launches.
void start_persisted_scope(App& app, std::shared_ptr<facilities::State> state) {
  // A failed load is only logged and start returns normally, so persisted scopes that cannot be
  // read do not stop the other services.
  if (auto err = state->scopes_for(app)->load())
    log::warn("host::facilities::persisted_scope", "Persisted file scopes not restored: {}", *err);
}

}  // namespace

FacilityServices make_facility_services(FacilityPlatform platform, std::shared_ptr<const PermissionTable> table) {
  auto state = std::make_shared<facilities::State>();
  state->platform = std::move(platform);
  state->table = std::move(table);
  // The lambda takes state by reference, but each FacilityService stores its own shared_ptr copy,
  // so the State outlives this function.
  auto make = [&](const char* name, Register reg) { return std::make_unique<FacilityService>(name, state, reg); };
  FacilityServices s;
  s.store = make("store", &facilities::register_store);
  s.fs = make("fs", &facilities::register_fs);
  // This entry registers no handlers; its start only loads the persisted file scopes into the
  // shared State.
  s.persisted_scope = make("persisted-scope", &start_persisted_scope);
  s.clipboard = make("clipboard", &facilities::register_clipboard);
  s.dialog = make("dialog", &facilities::register_dialog);
  s.shell = make("shell", &facilities::register_shell);
  s.opener = make("opener", &facilities::register_opener);
  s.core = make("core", &facilities::register_core);
  return s;
}

}  // namespace host
