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

std::string account_of(const CommandMessage& c) {
  auto account = required_arg<std::string>(c, "account", read_string);
  if (account.empty()) throw ArgError(invalid_args_text("account", c.name, "the account must not be empty"));
  return account;
}

}  // namespace

void register_core(App& app, std::shared_ptr<State> state) {
  auto& reg = app.facilities();

  reg.add("plugin:app|name", [](CommandMessage&& c) { c.reply->resolve(c.app->context().config.product_name); });
  reg.add("plugin:app|version", [](CommandMessage&& c) { c.reply->resolve(c.app->context().config.version); });
  reg.add("plugin:app|identifier", [](CommandMessage&& c) { c.reply->resolve(c.app->context().config.identifier); });
  reg.add("plugin:app|host_version", [](CommandMessage&& c) { c.reply->resolve(kHostVersion); });
  // Not installed from a package format this host knows.
  reg.add("plugin:app|bundle_type", [](CommandMessage&& c) { c.reply->resolve(nullptr); });

  // Listeners are remembered so that unlisten can drop them; the native side
  // emits no events to the page in this version.
  reg.add("plugin:event|listen", [state](CommandMessage&& call) {
    guarded(call, [&](CommandMessage& c) {
      auto event = required_arg<std::string>(c, "event", read_string);
      // The page's callback id: without one there would be nothing to call.
      required_arg<std::uint32_t>(c, "handler", read_u32);
      std::lock_guard lock(state->mu);
      auto id = state->next_event_id++;
      state->listeners[id] = event;
      c.reply->resolve(id);
    });
  });
  reg.add("plugin:event|unlisten", [state](CommandMessage&& call) {
    guarded(call, [&](CommandMessage& c) {
      required_arg<std::string>(c, "event", read_string);
      // Read whole: an id cut to 32 bits could drop another listener.
      auto id = required_arg<std::uint32_t>(c, "eventId", read_u32);
      std::lock_guard lock(state->mu);
      state->listeners.erase(id);
      c.reply->resolve(nullptr);
    });
  });

  reg.add("plugin:resources|close", [state](CommandMessage&& call) {
    guarded(call, [&](CommandMessage& c) {
      auto rid = required_arg<std::uint32_t>(c, "rid", read_u32);
      std::lock_guard lock(state->mu);
      if (state->stores.erase(rid) == 0) throw std::runtime_error(fmt::format("resource id {} is invalid", rid));
      c.reply->resolve(nullptr);
    });
  });

  // The credential store may wait on D-Bus (or an unlock prompt): each call
  // waits on a thread of its own, never on a pool worker.
  auto on_thread = [](CommandMessage&& call, std::function<void(CommandMessage&)> fn) {
    std::thread([call = std::move(call), fn = std::move(fn)]() mutable { guarded(call, fn); }).detach();
  };
  reg.add("plugin:credentials|get", [on_thread](CommandMessage&& call) {
    on_thread(std::move(call), [](CommandMessage& c) {
      auto r = credential_store()->get(kInterfaceCredentialService, account_of(c));
      switch (r.status) {
        case SecretLookup::Status::Found: return c.reply->resolve(r.value);
        case SecretLookup::Status::Absent: return c.reply->resolve(nullptr);
        case SecretLookup::Status::Error: throw std::runtime_error(fmt::format("credential store: {}", r.error));
      }
    });
  });
  reg.add("plugin:credentials|set", [on_thread](CommandMessage&& call) {
    on_thread(std::move(call), [](CommandMessage& c) {
      auto account = account_of(c);
      auto secret = required_arg<std::string>(c, "secret", read_string);
      if (auto err = credential_store()->set(kInterfaceCredentialService, account, secret))
        throw std::runtime_error(fmt::format("credential store: {}", *err));
      c.reply->resolve(nullptr);
    });
  });
  reg.add("plugin:credentials|delete", [on_thread](CommandMessage&& call) {
    on_thread(std::move(call), [](CommandMessage& c) {
      if (auto err = credential_store()->remove(kInterfaceCredentialService, account_of(c)))
        throw std::runtime_error(fmt::format("credential store: {}", *err));
      c.reply->resolve(nullptr);
    });
  });

  // Everything granted that no service provides is refused by name, so the
  // page learns why instead of seeing an unknown-operation error.
  auto refuse = [](const std::string& op) {
    return [op](CommandMessage&& c) { c.reply->reject(not_provided_text(op)); };
  };
  for (const auto& g : state->table->allowed)
    if (!reg.find(g.op)) reg.add(g.op, refuse(g.op));
}

}  // namespace facilities
}  // namespace host
