// "check_for_updates": the update check's flow, shown in native dialogs.
#include "host/app.hpp"
#include "src/commands/command.hpp"
#include "src/update/update_check.hpp"

namespace quillvane::commands {

std::vector<CommandSpec> update_commands() {
  return {
      {"check_for_updates",
       [](const host::CommandMessage& m) -> host::Async<Json> {
         // Without an app there is no config or dialog source, so the command answers null and
         // does nothing.
         if (!m.app) co_return Json(nullptr);
         // env holds pointers into the app's config and dialogs rather than copies, for the
         // awaited check.
         update::UpdateCheckEnv env;
         env.config = &m.app->context().config;
         env.dialogs = &m.app->dialogs();
         co_await update::run_update_check(env);
         co_return Json(nullptr);
       }},
  };
}

}  // namespace quillvane::commands
