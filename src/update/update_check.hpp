// The flow of the command "check_for_updates": check, tell the user in
// native dialogs, and download, verify and install when the user agrees.
#pragma once
#include <filesystem>
#include <optional>
#include <ostream>

#include "host/app_context.hpp"
#include "host/async.hpp"
#include "host/dialogs.hpp"
#include "src/update/updater.hpp"

namespace quillvane::update {

struct UpdateCheckEnv {
  const host::AppConfig* config = nullptr;
  host::Dialogs* dialogs = nullptr;
  std::filesystem::path install_path;  // empty: the running executable
  std::filesystem::path system_prefix;  // empty: /usr, the package manager's tree
  std::ostream* out = nullptr;         // null: standard output
  // Time and size limits other than the defaults (the two paths above still
  // apply when set).
  std::optional<UpdaterOptions> options;
};

// Ends after the last dialog (and the installation, when the user agreed).
// Never throws: failures are shown or dropped.
host::Async<void> run_update_check(UpdateCheckEnv env);

}  // namespace quillvane::update
