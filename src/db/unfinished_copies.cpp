/*
 * Scans the documents and images folders for files whose names mark a copy not yet finished or a
 * deletion already begun, then settles each one against its row in the files repository.
 * find_leftovers builds that list from names alone, and finish_unfinished_copies opens the
 * repository only when the list is not empty.
 */
#include "src/db/unfinished_copies.hpp"

#include <string>
#include <system_error>
#include <vector>

#include "host/log.hpp"
#include "src/db/file_storage.hpp"
#include "src/db/repositories/files_repository.hpp"

namespace quillvane::db {

namespace {

constexpr const char* kTarget = "app_lib::db::unfinished_copies";

struct Leftover {
  std::filesystem::path path;
  std::filesystem::path dest;  // the stored copy's own path
  std::string id;
  bool deletion = false;  // a copy whose deletion had begun, else a copy not yet finished
};

std::vector<Leftover> find_leftovers(const std::filesystem::path& data_dir) {
  std::vector<Leftover> found;
  for (const char* folder : {"documents", "images"}) {
    const auto dir = files_root(data_dir) / folder;
    std::error_code ec;
    std::filesystem::directory_iterator it(dir, ec), end;
    // increment(ec) keeps errors from throwing: a missing folder or a failed read ends that
    // folder's scan quietly.
    for (; !ec && it != end; it.increment(ec)) {
      const auto name = it->path().filename().string();
      auto stored = stored_name_of_partial(name);
      bool deletion = false;
      if (!stored) {
        stored = stored_name_of_deletion(name);
        deletion = true;
      }
      std::error_code kind;
      // Directories, other non-regular entries and symlinks are skipped, so they are never renamed
      // or removed.
      if (!stored || !it->is_regular_file(kind) || it->is_symlink(kind)) continue;
      found.push_back({it->path(), dir / *stored, id_of_stored_name(*stored), deletion});
    }
  }
  return found;
}

}  // namespace

host::Async<void> finish_unfinished_copies(const std::filesystem::path& data_dir) {
  auto leftovers = find_leftovers(data_dir);
  if (leftovers.empty()) co_return;
  FilesRepository repo = co_await FilesRepository::create();
  for (const auto& p : leftovers) {
    std::string id = p.id;
    std::optional<contracts::FileModel> row = co_await repo.find_by_id(id);
    // The row counts only when its file_path is exactly this copy's stored path.
    const bool row_names_it = row && row->file_path == path_text(p.dest);
    std::error_code ec;
    if (p.deletion) {
      // The deletion was decided when the copy took this name; its row goes now.
      if (row_names_it && (co_await repo.remove(id)).disk_full) {
        host::log::warn(kTarget, "The disk is still full: file {} is deleted at a later start", p.id);
        continue;
      }
      if (std::filesystem::remove(p.path, ec)) host::log::info(kTarget, "Finished deleting file {}", p.id);
      continue;
    }
    // The rename happens only when nothing already sits at the stored path, so an existing copy is
    // never replaced; a failed rename falls through to removal.
    if (row_names_it && !std::filesystem::exists(p.dest, ec)) {
      std::filesystem::rename(p.path, p.dest, ec);
      if (!ec) {
        host::log::info(kTarget, "Finished the stored copy of file {}", p.id);
        continue;
      }
    }
    if (std::filesystem::remove(p.path, ec))
      host::log::info(kTarget, "Removed an unfinished copy: {}", p.path.filename().string());
  }
}

}  // namespace quillvane::db
