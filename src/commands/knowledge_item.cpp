#include "src/commands/command.hpp"

namespace quillvane::commands {
std::vector<CommandSpec> knowledge_item_commands() { return {}; }
}  // namespace quillvane::commands
