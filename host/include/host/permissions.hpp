// The permissions of the application's windows: which facility operations a
// window may call from which page origin, and which file and URL scopes those
// operations see. Immutable once built; the check only reads it.
#pragma once
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/facility.hpp"

namespace host {

// Where a file scope is rooted. Resolved against the running application's
// directories when a facility asks for its scope.
enum class BaseDir { AppData, AppConfig, AppLocalData, AppCache, AppLog };

struct FileScopeEntry {
  BaseDir base;
  // "": the directory itself; "*": it and the entries directly inside it;
  // "**": it and everything below it.
  std::string pattern;
};

struct Grant {
  std::string op;              // "plugin:fs|read_text_file"
  std::string window_pattern;  // a glob ("main"); '*' matches any run of characters
  bool local_origin_only = true;
  std::vector<FileScopeEntry> file_scope;  // only for the file operations
};

struct PermissionTable {
  std::string capability;  // "default"
  std::vector<Grant> allowed;
  std::vector<std::string> denied;  // operation names; none for "main"
  // Scope that every file operation sees on top of its own grant's scope.
  std::vector<FileScopeEntry> global_file_scope;
  // The URL opener's scope: scheme prefixes ("mailto:", "https://").
  std::vector<std::string> url_scope;
  // The origin of the application's own pages (asset_origin of its asset
  // scheme): a grant with local_origin_only passes only for calls from it.
  std::string local_origin;

  const Grant* find(std::string_view op, std::string_view window_label) const;
};

// Glob match with '*' for any run of characters (window patterns).
bool glob_match(std::string_view pattern, std::string_view text);

// The check the bridge runs before every facility operation: application
// commands pass unchecked; a facility operation passes only when a grant of
// the table (or one of `extra`) holds it for the calling window and, where the
// grant asks, the table's local origin. Returns the refusal text.
std::optional<std::string> check_permission(const PermissionTable& table, const std::vector<Grant>& extra,
                                            const std::string& op, const std::string& window_label,
                                            const std::string& origin);

// The check to install with AppBuilder::permission_check: the table, plus
// grants kept beside it.
PermissionCheck make_permission_check(std::shared_ptr<const PermissionTable> table, std::vector<Grant> extra = {});

}  // namespace host
