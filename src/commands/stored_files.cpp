/*
 * release_file_row counts the items still using a file id, and only when none remain does it look
 * up and delete the files row. It does this through a FilesRepository opened on the item
 * repository's own connection, and it turns any exception into a warning and nullopt.
 * remove_stored_copy then deletes the path that release_file_row returned and logs the outcome
 * either way.
 */
#include "src/commands/stored_files.hpp"

#include "host/log.hpp"
#include "src/db/repositories/files_repository.hpp"

namespace quillvane::commands {

namespace {
constexpr const char* kTarget = "app_lib::commands::files";
}  // namespace

host::Async<std::optional<std::filesystem::path>> release_file_row(db::KnowledgeItemsRepository& repo,
                                                                   std::string file_id) {
  std::optional<std::filesystem::path> copy;
  try {
    // Any item still referring to the file stops the release before the files table is read or
    // changed.
    if (co_await repo.count_by_file_id(file_id) > 0) co_return std::nullopt;
    db::FilesRepository files(repo.connection());
    auto found = co_await files.find_by_id(file_id);
    if (!found) co_return std::nullopt;
    co_await files.remove(file_id);
    // The path is taken only after remove succeeded, so a failed delete answers nullopt and never
    // a path whose row still exists.
    copy = found->file_path;
  } catch (const std::exception& e) {
    host::log::warn(kTarget, "Failed to release file {}: {}", file_id, e.what());
    co_return std::nullopt;
  }
  co_return copy;
}

void remove_stored_copy(const std::filesystem::path& copy) {
  std::error_code ec;
  // A copy that is already gone makes remove return false with ec clear, which falls to the debug
  // branch like a successful removal.
  if (!std::filesystem::remove(copy, ec) && ec)
    host::log::warn(kTarget, "Failed to delete physical file: {}", copy.string());
  else
    host::log::debug(kTarget, "Removed stored copy: {}", copy.string());
}

}  // namespace quillvane::commands
