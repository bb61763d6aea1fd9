// Letting go of a stored file that an item no longer uses: its row goes in
// the caller's transaction, its copy only after that transaction committed,
// so a failed change never leaves an item pointing at a removed copy.
#pragma once
#include <filesystem>
#include <optional>
#include <string>

#include "host/async.hpp"
#include "src/db/repositories/knowledge_items_repository.hpp"

namespace quillvane::commands {

// On the repository's connection, inside its open transaction: when no item
// refers to `file_id` any more, deletes the file's row and answers the path
// of its stored copy. Answers nullopt when the file is still used or has no
// row. Never throws: a failure is logged and the file is kept.
host::Async<std::optional<std::filesystem::path>> release_file_row(db::KnowledgeItemsRepository& repo,
                                                                   std::string file_id);

// Removes a stored copy once its row is gone; a failure is logged.
void remove_stored_copy(const std::filesystem::path& copy);

}  // namespace quillvane::commands
