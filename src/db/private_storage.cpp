#include "src/db/private_storage.hpp"

#include <sys/stat.h>

#include <fmt/format.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <set>
#include <system_error>

#include "host/fs_util.hpp"
#include "host/log.hpp"
#include "src/db/file_storage.hpp"

namespace quillvane::db {

namespace {

constexpr const char* kTarget = "app_lib::db::private_storage";

std::string octal(mode_t mode) { return fmt::format("{:04o}", mode & 07777); }

// The owner's bits alone: group, others and the set-id and sticky bits go.
mode_t private_mode(mode_t mode) { return mode & 0700; }

std::string mode_list(const std::set<mode_t>& modes) {
  std::string out;
  for (auto m : modes) out += (out.empty() ? "" : ", ") + octal(m);
  return out;
}

// What one pass changed, told folder by folder when it ends: a user who
// shares the data folder with a group (mode 2770, say) sees in the log that
// it, and whatever in it was open to others, is now private, and with which
// modes it was found. A folder where nothing changed is not mentioned.
class Changes {
 public:
  Changes() = default;
  Changes(const Changes&) = delete;
  Changes& operator=(const Changes&) = delete;
  ~Changes() {
    for (const auto& [dir, c] : folders_) {
      std::string files;
      if (c.files > 0)
        files = fmt::format("{} {} in it {} open to others (mode {}) and {} now private", c.files,
                            c.files == 1 ? "file" : "files", c.files == 1 ? "was" : "were", mode_list(c.file_modes),
                            c.files == 1 ? "is" : "are");
      if (c.old_mode && !files.empty())
        host::log::info(kTarget, "Made the folder {} private: it was {}, it is now {}; {}", dir.string(),
                        octal(*c.old_mode), octal(private_mode(*c.old_mode)), files);
      else if (c.old_mode)
        host::log::info(kTarget, "Made the folder {} private: it was {}, it is now {}", dir.string(),
                        octal(*c.old_mode), octal(private_mode(*c.old_mode)));
      else
        host::log::info(kTarget, "Made the files in the folder {} private: {}", dir.string(), files);
    }
  }
  void folder(const std::filesystem::path& dir, mode_t old_mode) { folders_[dir].old_mode = old_mode & 07777; }
  void file(const std::filesystem::path& file, mode_t old_mode) {
    auto& c = folders_[file.parent_path()];
    ++c.files;
    c.file_modes.insert(old_mode & 07777);
  }

 private:
  struct Folder {
    std::optional<mode_t> old_mode;
    std::size_t files = 0;
    std::set<mode_t> file_modes;
  };
  std::map<std::filesystem::path, Folder> folders_;
};

// Drops group and other bits of what is at `path` when it is a folder or a
// regular file, and notes the change. `follow`: the data folder itself may be
// a link the user made to move it; nothing inside the storage is followed.
void tighten(const std::filesystem::path& path, bool follow, Changes& changes) {
  struct stat st {};
  if ((follow ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st)) != 0) return;
  if (!S_ISDIR(st.st_mode) && !S_ISREG(st.st_mode)) return;
  if ((st.st_mode & 077) == 0) return;
  if (::chmod(path.c_str(), private_mode(st.st_mode)) != 0) {
    host::log::warn(kTarget, "Failed to make {} private: {}", path.string(), std::strerror(errno));
    return;
  }
  if (S_ISDIR(st.st_mode))
    changes.folder(path, st.st_mode);
  else
    changes.file(path, st.st_mode);
}

}  // namespace

bool create_private_directories(const std::filesystem::path& data_dir, const std::filesystem::path& dir) {
  if (host::fs::create_private_directories(data_dir, dir)) return false;
  Changes changes;
  tighten(data_dir, true, changes);
  auto relative = dir.lexically_relative(data_dir);
  auto at = data_dir;
  for (const auto& part : relative) {
    if (part.empty() || part == ".") continue;
    if (part == "..") break;  // not below the data folder: nothing more is ours
    at /= part;
    tighten(at, false, changes);
  }
  return true;
}

void make_storage_private(const std::filesystem::path& data_dir,
                          const std::vector<std::filesystem::path>& data_files) {
  Changes changes;
  tighten(data_dir, true, changes);
  for (const auto& file : data_files) tighten(file, false, changes);
  const auto root = files_root(data_dir);
  tighten(root, false, changes);
  for (const char* folder : {"documents", "images"}) {
    const auto dir = root / folder;
    struct stat st {};
    if (::lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) continue;
    tighten(dir, false, changes);
    std::error_code ec;
    for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
      tighten(it->path(), false, changes);
  }
}

}  // namespace quillvane::db
