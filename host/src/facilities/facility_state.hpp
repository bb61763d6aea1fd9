// What the facility services share: the platform pieces, the permission
// table, the file scopes and the resource table.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "host/facilities.hpp"
#include "host/kv_store.hpp"
#include "host/scopes.hpp"

namespace host::facilities {

struct State {
  FacilityPlatform platform;
  std::shared_ptr<const PermissionTable> table;

  std::mutex mu;
  std::shared_ptr<FileScopes> scopes;  // made on first use from the app's directories
  std::uint32_t next_rid = 1;
  std::map<std::uint32_t, std::shared_ptr<KvStore>> stores;  // resources by id
  std::uint32_t next_event_id = 1;
  std::map<std::uint32_t, std::string> listeners;  // event id -> event name

  std::shared_ptr<FileScopes> scopes_for(App& app);
};

// Runs one operation: argument errors and exceptions become the rejection.
void guarded(CommandMessage& call, const std::function<void(CommandMessage&)>& fn);
// Same, on a worker of the facilities' own pool (file and credential-store
// work), never on the commands' pool.
void guarded_blocking(CommandMessage call, std::function<void(CommandMessage&)> fn);
// Same, one call after the other in the order they arrived (store work: a
// page that sets a key and saves without waiting still saves the new value).
void guarded_in_order(CommandMessage call, std::function<void(CommandMessage&)> fn);

// A path argument. A path with a NUL is refused: every system call would cut
// it short at the NUL, so what is opened would differ from what was checked.
std::string checked_path(const CommandMessage& call, const std::string& key, std::string path);

// The file operations' reading and writing (text and binary alike): regular
// files only, opened without blocking and without following a last link.
// Throw the operation's error text.
std::string read_regular_file(const std::filesystem::path& p);
void write_regular_file(const std::filesystem::path& p, std::string_view contents);

void register_store(App& app, std::shared_ptr<State> state);
void register_fs(App& app, std::shared_ptr<State> state);
void register_dialog(App& app, std::shared_ptr<State> state);
void register_clipboard(App& app, std::shared_ptr<State> state);
void register_shell(App& app, std::shared_ptr<State> state);
void register_opener(App& app, std::shared_ptr<State> state);
void register_core(App& app, std::shared_ptr<State> state);

}  // namespace host::facilities
