// The flow of the command "check_for_updates": check, tell the user in
// native dialogs, and download, verify and install when the user agrees.
#pragma once
#include <ostream>

#include "host/app_context.hpp"
#include "host/async.hpp"
#include "host/dialogs.hpp"
#include "src/update/updater.hpp"

namespace quillvane::update {

struct UpdateCheckEnv {
  const host::AppConfig* config = nullptr;
  host::Dialogs* dialogs = nullptr;
  std::ostream* out = nullptr;  // null: standard output
  // The executable to replace (empty: the running one), the package
  // manager's tree, and the time and size limits.
  UpdaterOptions options;
};

// Ends after the last dialog (and the installation, when the user agreed).
// Never throws: failures are shown or dropped.
host::Async<void> run_update_check(UpdateCheckEnv env);

}  // namespace quillvane::update
