#include "src/db/private_storage.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include "host/log.hpp"
#include "src/db/file_storage.hpp"

namespace quillvane::db {

namespace {

constexpr const char* kTarget = "app_lib::db::private_storage";

// Drops group and other bits of what is at `path` when it is a folder or a
// regular file. `follow`: the data folder itself may be a link the user made
// to move it; nothing inside the storage is followed.
void tighten(const std::filesystem::path& path, bool follow) {
  struct stat st {};
  if ((follow ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st)) != 0) return;
  if (!S_ISDIR(st.st_mode) && !S_ISREG(st.st_mode)) return;
  if ((st.st_mode & 077) == 0) return;
  if (::chmod(path.c_str(), st.st_mode & 0700) != 0)
    host::log::warn(kTarget, "Failed to make {} private: {}", path.string(), std::strerror(errno));
}

}  // namespace

bool create_private_directories(const std::filesystem::path& data_dir, const std::filesystem::path& dir) {
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) return false;
  tighten(data_dir, true);
  auto relative = dir.lexically_relative(data_dir);
  auto at = data_dir;
  for (const auto& part : relative) {
    if (part.empty() || part == ".") continue;
    if (part == "..") break;  // not below the data folder: nothing more is ours
    at /= part;
    tighten(at, false);
  }
  return true;
}

void make_storage_private(const std::filesystem::path& data_dir) {
  tighten(data_dir, true);
  const auto root = files_root(data_dir);
  tighten(root, false);
  for (const char* folder : {"documents", "images"}) {
    const auto dir = root / folder;
    struct stat st {};
    if (::lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) continue;
    tighten(dir, false);
    std::error_code ec;
    for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
      tighten(it->path(), false);
  }
}

}  // namespace quillvane::db
