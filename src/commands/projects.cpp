#include "src/commands/command.hpp"

namespace quillvane::commands {
std::vector<CommandSpec> project_commands() { return {}; }
}  // namespace quillvane::commands
