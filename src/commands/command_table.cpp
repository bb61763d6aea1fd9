#include "src/commands/command_table.hpp"

#include <exception>

#include "host/async.hpp"
#include "host/log.hpp"

namespace quillvane::commands {

const std::vector<CommandSpec>& command_table() {
  static const std::vector<CommandSpec> table = [] {
    std::vector<CommandSpec> all;
    for (auto part : {auth_commands(), update_commands(), api_key_commands(), knowledge_item_commands(),
                      project_commands(), file_commands()})
      for (auto& spec : part) all.push_back(std::move(spec));
    return all;
  }();
  return table;
}

namespace {

constexpr const char* kLog = "app_lib::commands";
constexpr const char* kFailed = "command failed";

// The task's edge: whatever the handler does, the call is answered once and
// nothing escapes into the pool (an escaped exception would end the process).
// A handler's own texts (CommandError) and the argument texts are the answer;
// anything else is a fault whose words (a path, an engine's message) belong
// in the log, not in the page.
host::Async<void> run_command(CommandSpec spec, host::CommandMessage message) {
  auto reply = message.reply;
  try {
    if (spec.run_text) {
      reply->resolve_json(co_await spec.run_text(message));
    } else {
      Json answer = co_await spec.run(message);
      reply->resolve(answer);
    }
  } catch (const host::ArgError& e) {
    reply->reject(e.what());
  } catch (const CommandError& e) {
    reply->reject(e.what());
  } catch (const std::exception& e) {
    host::log::error(kLog, "Command {} failed: {}", spec.name, e.what());
    reply->reject(kFailed);
  } catch (...) {
    host::log::error(kLog, "Command {} failed", spec.name);
    reply->reject(kFailed);
  }
}

}  // namespace

bool dispatch_in(const std::vector<CommandSpec>& table, host::CommandMessage&& message) {
  // Names are compared whole and byte for byte: no prefix match, no folding.
  for (const auto& spec : table) {
    if (spec.name == message.name) {
      if (!message.reply) return true;  // nobody to answer: nothing to run
      asio::co_spawn(host::pool(), run_command(spec, std::move(message)), asio::detached);
      return true;
    }
  }
  return false;
}

bool dispatch_command(host::CommandMessage&& message) { return dispatch_in(command_table(), std::move(message)); }

}  // namespace quillvane::commands
