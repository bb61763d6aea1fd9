// Start-up clean-up of stored copies that a kill interrupted.
#pragma once
#include <filesystem>

#include "host/async.hpp"

namespace quillvane::db {

// Looks at the copies in the storage folders that still carry a temporary
// name (and at nothing else): one whose row made it into the database takes
// its stored name, as "add_file" would have done next; any other is removed.
// A copy under its deletion name (a full disk kept "delete_file" from
// removing its row) has its row deleted and goes too; while the disk is
// still full both stay for a later start. Stored copies without a row are
// left alone. Needs the database started; throws what opening the files
// repository or deleting a row throws.
host::Async<void> finish_unfinished_copies(const std::filesystem::path& data_dir);

}  // namespace quillvane::db
