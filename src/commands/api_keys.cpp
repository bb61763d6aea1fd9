#include "src/commands/command.hpp"

namespace quillvane::commands {
std::vector<CommandSpec> api_key_commands() { return {}; }
}  // namespace quillvane::commands
