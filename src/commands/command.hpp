// What every command handler shares: its signature and its error type.
#pragma once
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "host/async.hpp"
#include "host/command.hpp"
#include "host/json.hpp"

namespace quillvane::commands {

using host::Json;

// A handler's own failure: its text is the call's rejection, exactly. Declared
// with the host's command types so that areas below the command table (sign-in)
// can fail with it too.
using host::CommandError;

// A command reads its arguments (host::required_arg / optional_arg, in the
// order its table row lists them), does its work and returns the answer.
// ArgError and CommandError become the rejection text; any other exception
// is caught at the task's edge and answered as an error too.
// Awaits one step of a command (a repository call, a transaction step) and
// turns any failure into the command's own text; the cause stays inside (the
// repository has logged it).
template <class T>
host::Async<T> step(host::Async<T> work, const char* message) {
  try {
    co_return co_await std::move(work);
  } catch (const std::exception&) {
    throw CommandError(message);
  }
}

// Builds a command's repository (and with it the command's own connection);
// a failure becomes the command's own text.
template <class Repository>
host::Async<Repository> open_repository(const char* message) {
  try {
    co_return co_await Repository::create();
  } catch (const std::exception&) {
    throw CommandError(message);
  }
}

using CommandFn = std::function<host::Async<Json>(const host::CommandMessage&)>;
// A command that writes its answer's JSON text itself (a large answer built
// without a JSON tree).
using TextCommandFn = std::function<host::Async<std::string>(const host::CommandMessage&)>;

// Exactly one of `run` and `run_text` is set.
struct CommandSpec {
  std::string_view name;
  CommandFn run;
  TextCommandFn run_text = {};
};

// Each area lists its commands (defined in that area's command files).
std::vector<CommandSpec> api_key_commands();        // get_api_key_info, store_user_api_key, delete_user_api_key, get_system_prompts
std::vector<CommandSpec> update_commands();         // check_for_updates
std::vector<CommandSpec> knowledge_item_commands(); // the nine knowledge-item commands
std::vector<CommandSpec> project_commands();        // the five project commands
std::vector<CommandSpec> file_commands();           // add_file, get_file, delete_file
std::vector<CommandSpec> auth_commands();           // login, exchange_code_for_tokens, refresh_access_token, get_user_info, logout

}  // namespace quillvane::commands
