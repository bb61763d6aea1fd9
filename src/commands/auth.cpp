/*
 * Maps the five sign-in command names to their handlers in the auth area so the command table can
 * register them.
 */
#include "src/commands/command.hpp"

#include "src/auth/auth_commands.hpp"

namespace quillvane::commands {

std::vector<CommandSpec> auth_commands() {
  return {
      {"login", auth::login},
      {"exchange_code_for_tokens", auth::exchange_code_for_tokens},
      {"refresh_access_token", auth::refresh_access_token},
      {"get_user_info", auth::get_user_info},
      {"logout", auth::logout},
  };
}

}  // namespace quillvane::commands
