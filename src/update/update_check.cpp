#include "src/commands/command.hpp"

namespace quillvane::commands {
std::vector<CommandSpec> update_commands() { return {}; }
}  // namespace quillvane::commands
