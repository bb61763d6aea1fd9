#pragma once
#include <string>
#include <vector>

#include "host/command.hpp"
#include "src/commands/command.hpp"

namespace quillvane::commands {

// The table of every command, in one place.
const std::vector<CommandSpec>& command_table();

// The host's command handler: true when the name is in the table (the
// command then runs as a detached task on the shared runtime), false otherwise.
bool dispatch_command(host::CommandMessage&& message);

// The same dispatch over any table (the program uses command_table()).
bool dispatch_in(const std::vector<CommandSpec>& table, host::CommandMessage&& message);

}  // namespace quillvane::commands
