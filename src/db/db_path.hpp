// DB_PATH: the database file's path, fixed once by the start-up.
#pragma once
#include <filesystem>
#include <optional>

namespace quillvane::db {

// DB_PATH once the start-up has fixed it; nullopt before.
std::optional<std::filesystem::path> db_path();

// Fixes DB_PATH; false when it was already fixed (nothing changes then).
bool set_db_path(const std::filesystem::path& path);

namespace testing {
// Forgets DB_PATH (and lets go of the file) so that one test process can
// start several databases. Never called by the program.
void reset_db_path();
}  // namespace testing

}  // namespace quillvane::db
