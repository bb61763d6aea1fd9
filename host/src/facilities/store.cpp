// The key-value store facility: store files inside the application data
// directory, handed to the page as resource ids.
#include <fmt/format.h>

#include <algorithm>
#include <vector>

#include "host/facilities.hpp"
#include "host/src/facilities/facility_state.hpp"

namespace host {

// Returns an error text, or nullopt when name is a single file name. Empty names, a leading '/',
// "." and "..", and any '/', '\\' or NUL are refused, so the path built under the data directory
// stays directly inside it. For example, "settings.json" passes, while "a/b.json" and ".." are
// refused.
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

// The rid argument is read before s.mu is taken. The lookup returns a shared_ptr copy, so the
// store stays alive for the caller even if its map entry is replaced afterwards. An unknown rid
// throws.
std::shared_ptr<KvStore> store_of(State& s, const CommandMessage& call) {
  auto rid = required_arg<std::uint32_t>(call, "rid", read_u32);
  std::lock_guard lock(s.mu);
  auto it = s.stores.find(rid);
  if (it == s.stores.end()) throw std::runtime_error(fmt::format("resource id {} is invalid", rid));
  return it->second;
}

std::string key_of(const CommandMessage& call) { return required_arg<std::string>(call, "key", read_string); }

// What one stored value may be. A store holds settings: the limits are far
// above that, and keep a save from writing a file of hundreds of megabytes
// (pretty printing indents every level) or recursing without end.
constexpr std::size_t kMaxValueDepth = 64;
constexpr std::size_t kMaxValueBytes = 8 * 1024 * 1024;

// Walks the value with an explicit stack instead of recursion, so deep nesting cannot exhaust the
// call stack. Scalars add no level: 5 is depth 0, [1] is 1, and {"a":[[]]} is 3.
std::size_t depth_of(const Json& value) {
  std::size_t deepest = 0;
  std::vector<std::pair<const Json*, std::size_t>> todo{{&value, 0}};
  while (!todo.empty()) {
    auto [v, depth] = todo.back();
    todo.pop_back();
    if (!v->is_structured()) continue;
    deepest = std::max(deepest, depth + 1);
    // Stopping here means a deeply nested value is never walked in full. The result then only says
    // that the limit was passed, not how deep the value goes.
    if (deepest > kMaxValueDepth) return deepest;
    for (const auto& child : *v) todo.push_back({&child, depth + 1});
  }
  return deepest;
}

// Depth is checked before the size, so the dump below never walks a value nested past the limit.
void check_storable(const CommandMessage& c, const Json& value) {
  if (depth_of(value) > kMaxValueDepth)
    throw std::runtime_error(
        fmt::format("the value of {} nests deeper than {} levels, more than a store keeps", c.name, kMaxValueDepth));
  // Measured as it would be written: one level in, pretty printed.
  std::size_t bytes = Json::object({{"", value}}).dump(2, ' ', false, Json::error_handler_t::replace).size();
  // The size counts the replace handler's output, so a string with invalid UTF-8 is measured
  // instead of making dump throw.
  if (bytes > kMaxValueBytes)
    throw std::runtime_error(fmt::format("the value of {} takes {} bytes written, more than a store keeps ({} bytes)",
                                         c.name, bytes, kMaxValueBytes));
}

}  // namespace

void register_store(App& app, std::shared_ptr<State> state) {
  auto& reg = app.facilities();
  // Every operation is registered under "plugin:store|" plus its name. Each handler captures the
  // shared State and its own moved copy of fn, and passes the call to guarded_in_order.
  auto add = [&](const char* op, std::function<void(State&, CommandMessage&)> fn) {
    reg.add(fmt::format("plugin:store|{}", op), [state, fn = std::move(fn)](CommandMessage&& call) {
      guarded_in_order(std::move(call), [state, fn](CommandMessage& c) { fn(*state, c); });
    });
  };

  add("load", [](State& s, CommandMessage& c) {
    // The path passes both checked_path and check_store_name. The file is opened before s.mu is
    // taken. Each load gets a fresh rid, even when the same file is already loaded.
    std::string name = checked_path(c, "path", required_arg<std::string>(c, "path", read_string));
    if (auto err = check_store_name(name)) throw std::runtime_error(*err);
    auto store = open_store(c.app->dirs().data / name);
    std::lock_guard lock(s.mu);
    // Post-increment, so the first load receives next_rid's starting value and the counter moves
    // on by one.
    auto rid = s.next_rid++;
    s.stores[rid] = store;
    c.reply->resolve(rid);
  });
  add("get_store", [](State& s, CommandMessage& c) {
    std::string name = checked_path(c, "path", required_arg<std::string>(c, "path", read_string));
    if (auto err = check_store_name(name)) throw std::runtime_error(*err);
    auto path = c.app->dirs().data / name;
    std::lock_guard lock(s.mu);
    // Replies with the first rid in map order whose store path equals the built path, or null if
    // none matches. Paths are compared as built, not as files on disk.
    for (const auto& [rid, store] : s.stores)
      if (store->path() == path) return c.reply->resolve(rid);
    c.reply->resolve(nullptr);
  });
  add("get", [](State& s, CommandMessage& c) {
    auto store = store_of(s, c);
    auto v = store->get(key_of(c));
    // Replies with the pair [value, found], so a stored null and a missing key can be told apart:
    // a missing key gives [null, false].
    c.reply->resolve(Json::array({v ? *v : Json(nullptr), v.has_value()}));
  });
  add("set", [](State& s, CommandMessage& c) {
    auto store = store_of(s, c);
    auto key = key_of(c);
    auto it = c.args.find("value");
    // A call without a value argument stores null under the key.
    Json value = it == c.args.end() ? Json(nullptr) : std::move(*it);
    check_storable(c, value);
    store->set(key, std::move(value));
    c.reply->resolve(nullptr);
  });
  add("delete", [](State& s, CommandMessage& c) {
    auto store = store_of(s, c);
    c.reply->resolve(store->remove(key_of(c)));
  });
  add("has", [](State& s, CommandMessage& c) {
    auto store = store_of(s, c);
    c.reply->resolve(store->has(key_of(c)));
  });
  add("keys", [](State& s, CommandMessage& c) { c.reply->resolve(store_of(s, c)->keys()); });
  // The copy of the entries is held in a local: items() only refers to the
  // object it walks, so walking a temporary's items reads freed memory.
  add("values", [](State& s, CommandMessage& c) {
    const Json entries = store_of(s, c)->entries();
    Json out = Json::array();
    for (const auto& [k, v] : entries.items()) out.push_back(v);
    c.reply->resolve(out);
  });
  add("entries", [](State& s, CommandMessage& c) {
    const Json entries = store_of(s, c)->entries();
    Json out = Json::array();
    for (const auto& [k, v] : entries.items()) out.push_back(Json::array({k, v}));
    c.reply->resolve(out);
  });
  add("length", [](State& s, CommandMessage& c) { c.reply->resolve(store_of(s, c)->keys().size()); });
  // A store has no defaults here, so reset and clear are the same.
  add("clear", [](State& s, CommandMessage& c) {
    store_of(s, c)->clear();
    c.reply->resolve(nullptr);
  });
  add("reset", [](State& s, CommandMessage& c) {
    store_of(s, c)->clear();
    c.reply->resolve(nullptr);
  });
  add("reload", [](State& s, CommandMessage& c) {
    store_of(s, c)->reload();
    c.reply->resolve(nullptr);
  });
  add("save", [](State& s, CommandMessage& c) {
    auto store = store_of(s, c);
    if (auto err = store->save()) throw std::runtime_error(fmt::format("failed to save the store: {}", *err));
    c.reply->resolve(nullptr);
  });
}

}  // namespace facilities
}  // namespace host
