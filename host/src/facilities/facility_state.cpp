#include "host/src/facilities/facility_state.hpp"

#include <fmt/format.h>

#include <asio/strand.hpp>

#include "host/async.hpp"

namespace host::facilities {

std::shared_ptr<FileScopes> State::scopes_for(App& app) {
  std::lock_guard lock(mu);
  if (!scopes) {
    scopes = std::make_shared<FileScopes>(app.dirs(), table, FileScopes::persisted_scope_file(app.dirs()));
  }
  return scopes;
}

void guarded(FacilityCall& call, const std::function<void(FacilityCall&)>& fn) {
  try {
    fn(call);
  } catch (const std::exception& e) {
    call.reply->reject(e.what());
  } catch (...) {
    call.reply->reject(fmt::format("{} failed", call.op));
  }
}

namespace {

// File, store and credential-store work runs on workers of its own: however
// long a disk, a store file or the keyring takes, the commands' pool and the
// main thread stay free.
asio::thread_pool& facility_pool() {
  static asio::thread_pool instance(4);
  return instance;
}

}  // namespace

void guarded_blocking(FacilityCall call, std::function<void(FacilityCall&)> fn) {
  asio::post(facility_pool(), [call = std::move(call), fn = std::move(fn)]() mutable { guarded(call, fn); });
}

void guarded_in_order(FacilityCall call, std::function<void(FacilityCall&)> fn) {
  static auto strand = asio::make_strand(facility_pool());
  asio::post(strand, [call = std::move(call), fn = std::move(fn)]() mutable { guarded(call, fn); });
}

std::string arg_string(const FacilityCall& call, const std::string& key) {
  auto it = call.args.find(key);
  if (it == call.args.end()) throw ArgError(invalid_args_text(key, call.op, missing_key_reason(call.op, key)));
  try {
    return read_string(*it);
  } catch (const JsonError& e) {
    throw ArgError(invalid_args_text(key, call.op, e.what()));
  }
}

std::string checked_path(const FacilityCall& call, const std::string& key, std::string path) {
  if (path.find('\0') != std::string::npos)
    throw ArgError(invalid_args_text(key, call.op, "a path must not contain a NUL character"));
  return path;
}

std::optional<std::string> opt_string(const FacilityCall& call, const Json& obj, const std::string& key) {
  if (!obj.is_object()) return std::nullopt;
  auto it = obj.find(key);
  if (it == obj.end() || it->is_null()) return std::nullopt;
  try {
    return read_string(*it);
  } catch (const JsonError& e) {
    throw ArgError(invalid_args_text(key, call.op, e.what()));
  }
}

std::uint32_t arg_rid(const FacilityCall& call) {
  auto it = call.args.find("rid");
  if (it == call.args.end()) throw ArgError(invalid_args_text("rid", call.op, missing_key_reason(call.op, "rid")));
  try {
    auto v = read_u64(*it);
    if (v > 0xffffffffULL) throw JsonError(fmt::format("invalid value: integer `{}`, expected u32", v));
    return static_cast<std::uint32_t>(v);
  } catch (const JsonError& e) {
    throw ArgError(invalid_args_text("rid", call.op, e.what()));
  }
}

}  // namespace host::facilities
