#include "src/db/db_path.hpp"

#include <atomic>
#include <mutex>

#include "src/db/startup.hpp"

namespace quillvane::db {

namespace {
std::mutex db_path_mu;
// Set once, then read without a lock by every command.
std::atomic<const std::filesystem::path*> db_path_cell{nullptr};
}  // namespace

bool set_db_path(const std::filesystem::path& path) {
  std::lock_guard lock(db_path_mu);
  if (db_path_cell.load(std::memory_order_acquire)) return false;
  // Intentionally leaked: readers may hold the pointer for the life of the process.
  db_path_cell.store(new std::filesystem::path(path), std::memory_order_release);
  return true;
}

std::optional<std::filesystem::path> db_path() {
  const auto* p = db_path_cell.load(std::memory_order_acquire);
  if (!p) return std::nullopt;
  return *p;
}

namespace testing {
void reset_db_path() {
  release_database_anchor();
  std::lock_guard lock(db_path_mu);
  db_path_cell.store(nullptr, std::memory_order_release);
}
}  // namespace testing

}  // namespace quillvane::db
