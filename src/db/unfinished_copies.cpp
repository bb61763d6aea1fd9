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

struct Partial {
  std::filesystem::path path;
  std::filesystem::path dest;
  std::string id;
};

std::vector<Partial> find_partials(const std::filesystem::path& data_dir) {
  std::vector<Partial> found;
  for (const char* folder : {"documents", "images"}) {
    const auto dir = files_root(data_dir) / folder;
    std::error_code ec;
    std::filesystem::directory_iterator it(dir, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
      auto stored = stored_name_of_partial(it->path().filename().string());
      std::error_code kind;
      if (!stored || !it->is_regular_file(kind) || it->is_symlink(kind)) continue;
      found.push_back({it->path(), dir / *stored, id_of_stored_name(*stored)});
    }
  }
  return found;
}

}  // namespace

host::Async<void> finish_unfinished_copies(const std::filesystem::path& data_dir) {
  auto partials = find_partials(data_dir);
  if (partials.empty()) co_return;
  FilesRepository repo = co_await FilesRepository::create();
  for (const auto& p : partials) {
    std::string id = p.id;
    std::optional<contracts::FileModel> row = co_await repo.find_by_id(id);
    std::error_code ec;
    if (row && row->file_path == path_text(p.dest) && !std::filesystem::exists(p.dest, ec)) {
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
