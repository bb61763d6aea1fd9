// Application information, events, resources, the interface's credential
// items, and the refusal of granted operations this host does not provide.
#include <fmt/format.h>

#include <thread>

#include "host/credential_store.hpp"
#include "host/src/facilities/facility_state.hpp"

namespace host {

std::string not_provided_text(const std::string& op) {
  return fmt::format("{} is not provided by this host", op);
}

namespace facilities {

namespace {

// The version of this desktop host (not of the application).
constexpr const char* kHostVersion = "1.0.0";

std::string account_of(const FacilityCall& c) {
  auto account = arg_string(c, "account");
  if (account.empty()) throw ArgError(invalid_args_text("account", c.op, "the account must not be empty"));
  return account;
}

}  // namespace

void register_core(App& app, std::shared_ptr<State> state) {
  auto& reg = app.facilities();

  reg.add("plugin:app|name", [](FacilityCall&& c) { c.reply->resolve(c.app->context().config.product_name); });
  reg.add("plugin:app|version", [](FacilityCall&& c) { c.reply->resolve(c.app->context().config.version); });
  reg.add("plugin:app|identifier", [](FacilityCall&& c) { c.reply->resolve(c.app->context().config.identifier); });
  reg.add("plugin:app|host_version", [](FacilityCall&& c) { c.reply->resolve(kHostVersion); });
  // Not installed from a package format this host knows.
  reg.add("plugin:app|bundle_type", [](FacilityCall&& c) { c.reply->resolve(nullptr); });

  // Listeners are remembered so that unlisten can drop them; the native side
  // emits no events to the page in this version.
  reg.add("plugin:event|listen", [state](FacilityCall&& call) {
    guarded(call, [&](FacilityCall& c) {
      auto event = arg_string(c, "event");
      std::lock_guard lock(state->mu);
      auto id = state->next_event_id++;
      state->listeners[id] = event;
      c.reply->resolve(id);
    });
  });
  reg.add("plugin:event|unlisten", [state](FacilityCall&& call) {
    guarded(call, [&](FacilityCall& c) {
      auto it = c.args.find("eventId");
      if (it == c.args.end()) throw ArgError(invalid_args_text("eventId", c.op, missing_key_reason(c.op, "eventId")));
      auto id = read_u64(*it);
      std::lock_guard lock(state->mu);
      state->listeners.erase(static_cast<std::uint32_t>(id));
      c.reply->resolve(nullptr);
    });
  });

  reg.add("plugin:resources|close", [state](FacilityCall&& call) {
    guarded(call, [&](FacilityCall& c) {
      auto rid = arg_rid(c);
      std::lock_guard lock(state->mu);
      if (state->stores.erase(rid) == 0) throw std::runtime_error(fmt::format("resource id {} is invalid", rid));
      c.reply->resolve(nullptr);
    });
  });

  // The credential store may wait on D-Bus (or an unlock prompt): each call
  // waits on a thread of its own, never on a pool worker.
  auto on_thread = [](FacilityCall&& call, std::function<void(FacilityCall&)> fn) {
    std::thread([call = std::move(call), fn = std::move(fn)]() mutable { guarded(call, fn); }).detach();
  };
  reg.add("plugin:credentials|get", [on_thread](FacilityCall&& call) {
    on_thread(std::move(call), [](FacilityCall& c) {
      auto r = credential_store()->get(kInterfaceCredentialService, account_of(c));
      switch (r.status) {
        case SecretLookup::Status::Found: return c.reply->resolve(r.value);
        case SecretLookup::Status::Absent: return c.reply->resolve(nullptr);
        case SecretLookup::Status::Error: throw std::runtime_error(fmt::format("credential store: {}", r.error));
      }
    });
  });
  reg.add("plugin:credentials|set", [on_thread](FacilityCall&& call) {
    on_thread(std::move(call), [](FacilityCall& c) {
      auto account = account_of(c);
      auto secret = arg_string(c, "secret");
      if (auto err = credential_store()->set(kInterfaceCredentialService, account, secret))
        throw std::runtime_error(fmt::format("credential store: {}", *err));
      c.reply->resolve(nullptr);
    });
  });
  reg.add("plugin:credentials|delete", [on_thread](FacilityCall&& call) {
    on_thread(std::move(call), [](FacilityCall& c) {
      if (auto err = credential_store()->remove(kInterfaceCredentialService, account_of(c)))
        throw std::runtime_error(fmt::format("credential store: {}", *err));
      c.reply->resolve(nullptr);
    });
  });

  // Everything granted that no service provides is refused by name, so the
  // page learns why instead of seeing an unknown-operation error.
  auto refuse = [](const std::string& op) {
    return [op](FacilityCall&& c) { c.reply->reject(not_provided_text(op)); };
  };
  for (const auto& g : state->table->allowed)
    if (!reg.find(g.op)) reg.add(g.op, refuse(g.op));
}

}  // namespace facilities
}  // namespace host
