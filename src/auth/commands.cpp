/*
 * Returns an empty list of command specs for the auth group.
 */
#include "src/commands/command.hpp"

namespace quillvane::commands {
std::vector<CommandSpec> auth_commands() { return {}; }
}  // namespace quillvane::commands
