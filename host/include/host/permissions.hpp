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

  const Grant* find(std::string_view op, std::string_view window_label) const;
};

// The capability "default" of the window "main": 138 facility operations for
// the local origin, nothing denied, the application directories as file scope
// and mail, telephone, HTTP and HTTPS addresses as URL scope.
std::shared_ptr<const PermissionTable> default_permission_table();

// The few operations that reach the interface's own items in the credential
// store (its access token). Granted to the same window and origin, but kept
// out of the capability "default" so that capability stays as specified.
std::vector<Grant> access_token_grants();

// True for an origin served by the application itself (the asset scheme).
bool is_local_origin(std::string_view origin);

// Glob match with '*' for any run of characters (window patterns).
bool glob_match(std::string_view pattern, std::string_view text);

// The check the bridge runs before every facility operation: application
// commands pass unchecked; a facility operation passes only when a grant
// holds it for the calling window and a local origin. Returns the refusal text.
std::optional<std::string> check_permission(const PermissionTable& table, const std::vector<Grant>& extra,
                                            const std::string& op, const std::string& window_label,
                                            const std::string& origin);

// The check to install with AppBuilder::permission_check: the table above
// (plus the access-token grants).
PermissionCheck make_permission_check(std::shared_ptr<const PermissionTable> table);

}  // namespace host
