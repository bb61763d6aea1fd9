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

void guarded(CommandMessage& call, const std::function<void(CommandMessage&)>& fn) {
  try {
    fn(call);
  } catch (const std::exception& e) {
    call.reply->reject(e.what());
  } catch (...) {
    call.reply->reject(fmt::format("{} failed", call.name));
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

void guarded_blocking(CommandMessage call, std::function<void(CommandMessage&)> fn) {
  asio::post(facility_pool(), [call = std::move(call), fn = std::move(fn)]() mutable { guarded(call, fn); });
}

void guarded_in_order(CommandMessage call, std::function<void(CommandMessage&)> fn) {
  static auto strand = asio::make_strand(facility_pool());
  asio::post(strand, [call = std::move(call), fn = std::move(fn)]() mutable { guarded(call, fn); });
}

std::string checked_path(const CommandMessage& call, const std::string& key, std::string path) {
  if (path.find('\0') != std::string::npos)
    throw ArgError(invalid_args_text(key, call.name, "a path must not contain a NUL character"));
  return path;
}

}  // namespace host::facilities
