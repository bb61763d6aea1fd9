/*
 * Gives commands access to the host-managed AppState and its mutex, reporting every failure as a
 * "Failed to lock app state" CommandError. It also defines the read-only get_system_prompts
 * command.
 */
#include "src/commands/app_state.hpp"

#include <string>
#include <system_error>

namespace quillvane::commands {

std::shared_ptr<AppState> managed_state(const host::CommandMessage& message) {
  if (!message.app) throw CommandError("Failed to lock app state: no application is running");
  try {
    return message.app->state().get<AppState>();
  } catch (const std::exception& e) {
    throw CommandError(std::string("Failed to lock app state: ") + e.what());
  }
}

// The std::unique_lock constructor throws std::system_error when locking fails, and that error's
// text becomes the command's rejection.
std::unique_lock<std::mutex> lock_state(AppState& state) {
  try {
    return std::unique_lock(state.mutex);
  } catch (const std::system_error& e) {
    throw CommandError(std::string("Failed to lock app state: ") + e.what());
  }
}

namespace {

host::Async<Json> get_system_prompts(const host::CommandMessage& message) {
  auto state = managed_state(message);
  std::vector<SystemPromptTemplate> prompts;
  {
    auto lock = lock_state(*state);
    // The prompts are copied while the lock is held and turned into JSON after it is released, so
    // building the answer does not hold the mutex.
    prompts = state->inner->system_prompts;
  }
  Json answer = Json::array();
  for (const auto& p : prompts) answer.push_back(to_json(p));
  co_return answer;
}

}  // namespace

CommandSpec get_system_prompts_command() { return {"get_system_prompts", get_system_prompts}; }

}  // namespace quillvane::commands
