// The managed application state as the shell's commands reach it.
#pragma once
#include <memory>
#include <mutex>

#include "host/command.hpp"
#include "src/app_state/app_state.hpp"
#include "src/commands/command.hpp"

namespace quillvane::commands {

// The state the host manages for this call's application. Throws
// CommandError("Failed to lock app state: …") when there is none.
std::shared_ptr<AppState> managed_state(const host::CommandMessage& message);

// Takes the state mutex, or throws CommandError("Failed to lock app state: …").
std::unique_lock<std::mutex> lock_state(AppState& state);

CommandSpec get_system_prompts_command();

}  // namespace quillvane::commands
