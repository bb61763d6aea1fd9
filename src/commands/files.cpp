#include "src/commands/command.hpp"

namespace quillvane::commands {
std::vector<CommandSpec> file_commands() { return {}; }
}  // namespace quillvane::commands
