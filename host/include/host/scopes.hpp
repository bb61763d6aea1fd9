// File scopes of the interface's file operations: the application's own
// directories (from the permission table) plus the paths the user picked in
// an open or save dialog, which are kept across launches in a file that no
// file operation of the interface can reach.
#pragma once
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "host/dirs.hpp"
#include "host/permissions.hpp"

namespace host {

class FileScopes {
 public:
  // `persisted_file`: where run-time additions are kept (see persisted_scope_file).
  FileScopes(AppDirs dirs, std::shared_ptr<const PermissionTable> table, std::filesystem::path persisted_file);

  // Where the run-time additions of the application with directories `dirs`
  // are kept: beside the application directories, never inside any of them,
  // so no granted file operation can rewrite it.
  static std::filesystem::path persisted_scope_file(const AppDirs& dirs);

  // The path the operation `op` may use for `path`, resolved (".." removed,
  // symbolic links followed), or the facility's refusal text. A relative path
  // is refused: the caller joins it to a base directory first.
  std::variant<std::filesystem::path, std::string> resolve(const std::string& op, const std::string& path) const;

  // Run-time additions from a dialog. A file is added as itself; a folder with
  // its direct entries, or with everything below it when `recursive`.
  // Each addition is written to the persisted file at once; a failed write is
  // returned (the addition still holds for this run). A path that is, or
  // leads to, one that is not valid UTF-8 is not added at all (see
  // path_not_utf8_error) and its error is returned.
  std::optional<std::string> allow_file(const std::filesystem::path& file);
  std::optional<std::string> allow_directory(const std::filesystem::path& dir, bool recursive);

  // Reads the persisted additions (a missing file holds none; a broken one is
  // ignored). Returns the error text of an unreadable file.
  std::optional<std::string> load();

  const AppDirs& dirs() const { return dirs_; }
  const std::filesystem::path& persisted_file() const { return persisted_file_; }

 private:
  struct Entry {
    std::filesystem::path root;  // resolved
    std::string pattern;         // "", "*", "**"
    std::string text;            // the path as the persisted file holds it (UTF-8)
  };
  std::optional<std::string> add(Entry entry);
  std::optional<std::string> save_locked() const;
  std::filesystem::path base(BaseDir b) const;

  AppDirs dirs_;
  std::shared_ptr<const PermissionTable> table_;
  std::filesystem::path persisted_file_;
  mutable std::mutex mu_;
  std::vector<Entry> runtime_;
};

// Resolves an absolute path the way the scope check sees it: lexically
// normalised, then every symbolic link of the existing part followed.
std::filesystem::path resolve_path(const std::filesystem::path& path);

// The one rule for a path from the file system that is to become text for
// the page or a persisted record: it must be valid UTF-8, and so must the
// path it resolves to (what a scope records). Answers the error that says
// which is not (not_utf8_path_error), or nullopt when both are.
std::optional<std::string> path_not_utf8_error(const std::filesystem::path& path);

}  // namespace host
