// The key-value store facility: store files inside the application data
// directory, handed to the page as resource ids.
#include <fmt/format.h>

#include "host/facilities.hpp"
#include "host/src/facilities/facility_state.hpp"

namespace host {

std::optional<std::string> check_store_name(const std::string& name) {
  if (name.empty()) return std::string("store name must not be empty");
  if (name.front() == '/') return fmt::format("store name {} must not be an absolute path", name);
  if (name == "." || name == "..") return fmt::format("store name {} is not a file name", name);
  if (name.find('/') != std::string::npos || name.find('\\') != std::string::npos ||
      name.find('\0') != std::string::npos)
    return fmt::format("store name {} must be a file name inside the application data directory", name);
  return std::nullopt;
}

namespace facilities {

namespace {

std::shared_ptr<KvStore> store_of(State& s, const FacilityCall& call) {
  auto rid = arg_rid(call);
  std::lock_guard lock(s.mu);
  auto it = s.stores.find(rid);
  if (it == s.stores.end()) throw std::runtime_error(fmt::format("resource id {} is invalid", rid));
  return it->second;
}

std::string key_of(const FacilityCall& call) { return arg_string(call, "key"); }

}  // namespace

void register_store(App& app, std::shared_ptr<State> state) {
  auto& reg = app.facilities();
  auto add = [&](const char* op, std::function<void(State&, FacilityCall&)> fn) {
    reg.add(fmt::format("plugin:store|{}", op), [state, fn = std::move(fn)](FacilityCall&& call) {
      guarded(call, [&](FacilityCall& c) { fn(*state, c); });
    });
  };

  add("load", [](State& s, FacilityCall& c) {
    std::string name = arg_string(c, "path");
    if (auto err = check_store_name(name)) throw std::runtime_error(*err);
    auto store = open_store(c.app->dirs().data / name);
    std::lock_guard lock(s.mu);
    auto rid = s.next_rid++;
    s.stores[rid] = store;
    c.reply->resolve(rid);
  });
  add("get_store", [](State& s, FacilityCall& c) {
    std::string name = arg_string(c, "path");
    if (auto err = check_store_name(name)) throw std::runtime_error(*err);
    auto path = c.app->dirs().data / name;
    std::lock_guard lock(s.mu);
    for (const auto& [rid, store] : s.stores)
      if (store->path() == path) return c.reply->resolve(rid);
    c.reply->resolve(nullptr);
  });
  add("get", [](State& s, FacilityCall& c) {
    auto store = store_of(s, c);
    auto v = store->get(key_of(c));
    c.reply->resolve(Json::array({v ? *v : Json(nullptr), v.has_value()}));
  });
  add("set", [](State& s, FacilityCall& c) {
    auto store = store_of(s, c);
    auto key = key_of(c);
    auto it = c.args.find("value");
    store->set(key, it == c.args.end() ? Json(nullptr) : *it);
    c.reply->resolve(nullptr);
  });
  add("delete", [](State& s, FacilityCall& c) {
    auto store = store_of(s, c);
    c.reply->resolve(store->remove(key_of(c)));
  });
  add("has", [](State& s, FacilityCall& c) {
    auto store = store_of(s, c);
    c.reply->resolve(store->has(key_of(c)));
  });
  add("keys", [](State& s, FacilityCall& c) { c.reply->resolve(store_of(s, c)->keys()); });
  add("values", [](State& s, FacilityCall& c) {
    Json out = Json::array();
    for (auto& [k, v] : store_of(s, c)->entries().items()) out.push_back(v);
    c.reply->resolve(out);
  });
  add("entries", [](State& s, FacilityCall& c) {
    Json out = Json::array();
    for (auto& [k, v] : store_of(s, c)->entries().items()) out.push_back(Json::array({k, v}));
    c.reply->resolve(out);
  });
  add("length", [](State& s, FacilityCall& c) { c.reply->resolve(store_of(s, c)->keys().size()); });
  // A store has no defaults here, so reset and clear are the same.
  add("clear", [](State& s, FacilityCall& c) {
    store_of(s, c)->clear();
    c.reply->resolve(nullptr);
  });
  add("reset", [](State& s, FacilityCall& c) {
    store_of(s, c)->clear();
    c.reply->resolve(nullptr);
  });
  add("reload", [](State& s, FacilityCall& c) {
    store_of(s, c)->reload();
    c.reply->resolve(nullptr);
  });
  add("save", [](State& s, FacilityCall& c) {
    auto store = store_of(s, c);
    if (auto err = store->save()) throw std::runtime_error(fmt::format("failed to save the store: {}", *err));
    c.reply->resolve(nullptr);
  });
}

}  // namespace facilities
}  // namespace host
