// The library is the user's alone, like the database file: the data folder,
// the storage folders and every stored copy give group and others no access.
#pragma once
#include <sys/types.h>

#include <filesystem>
#include <vector>

namespace quillvane::db {

inline constexpr mode_t kStoredCopyMode = 0600;
inline constexpr mode_t kPrivateFolderMode = 0700;

// Creates `dir` (at or below `data_dir`) with any missing parents, and makes
// `data_dir` and every folder from it down to `dir` private. False when a
// folder cannot be created; a failed tightening is only logged.
bool create_private_directories(const std::filesystem::path& data_dir, const std::filesystem::path& dir);

// At start: the data folder, "files" and its two storage folders lose every
// permission of group and others (a set-group-id bit goes with them), and so
// does every regular file in the storage folders (a copy stored before copies
// were private, or whatever mode its source had) and each of `data_files`
// (the database and its companions). Links are left alone, never followed.
// One INFO record per folder where something changed says what it was;
// failures are logged; nothing here stops the start.
void make_storage_private(const std::filesystem::path& data_dir,
                          const std::vector<std::filesystem::path>& data_files = {});

}  // namespace quillvane::db
