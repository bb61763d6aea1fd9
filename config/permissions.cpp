/*
 * Builds the capability table for the window "main". A fixed list of operations for each facility
 * is expanded into grants named "plugin:<facility>|<op>", and the file-system ones are limited to
 * the application data directory. The table also gets a global file scope, a URL scope and the
 * local origin of the asset scheme. It is built once and handed out as a shared pointer to an
 * immutable object. The credential grants come from a separate function and are not part of this
 * table.
 */
#include "config/permissions.hpp"

#include <fmt/format.h>

#include "config/app_context.hpp"

namespace quillvane::config {

using host::BaseDir;
using host::FileScopeEntry;
using host::Grant;
using host::PermissionTable;

namespace {

// Every granted file operation is limited to the application data directory
// and everything below it.
std::vector<FileScopeEntry> data_dir_scope() { return {{BaseDir::AppData, "**"}}; }

// The global scope adds the five application directories themselves, their
// direct entries and everything below each.
std::vector<FileScopeEntry> global_scope() {
  // Five directories times three patterns gives 15 entries, each directory listed with "", "*" and
  // "**" in turn.
  std::vector<FileScopeEntry> out;
  for (BaseDir b : {BaseDir::AppData, BaseDir::AppConfig, BaseDir::AppLocalData, BaseDir::AppCache, BaseDir::AppLog})
    for (const char* p : {"", "*", "**"}) out.push_back({b, p});
  return out;
}

struct FacilityOps {
  const char* facility;
  std::vector<const char*> ops;
  // Marks the facility whose grants carry the data-directory scope; only "fs" sets it.
  bool file_scoped = false;
};

// The operations the capability "default" grants, by facility. What is absent
// is not granted: reading the clipboard, every window or webview operation
// that changes something, the file size query, opening a path with the URL
// opener, process execution, and the sign-in redirect listener.
const std::vector<FacilityOps>& default_ops() {
  // A function-local static: it is built on the first call, and the same vector is returned
  // afterwards.
  static const std::vector<FacilityOps> ops = {
      {"app", {"bundle_type", "identifier", "name", "version", "host_version"}},
      {"event", {"emit", "emit_to", "listen", "unlisten"}},
      {"window",
       {"available_monitors", "current_monitor", "primary_monitor", "monitor_from_point", "cursor_position",
        "get_all_windows", "inner_position", "outer_position", "inner_size", "outer_size", "scale_factor", "theme",
        "title", "is_always_on_top", "is_closable", "is_decorated", "is_enabled", "is_focused", "is_fullscreen",
        "is_maximizable", "is_maximized", "is_minimizable", "is_minimized", "is_resizable", "is_visible",
        "internal_toggle_maximize"}},
      {"webview", {"get_all_webviews", "webview_position", "webview_size", "internal_toggle_devtools"}},
      {"menu",
       {"new", "append", "prepend", "insert", "remove", "remove_at", "items", "get", "popup", "create_default",
        "set_as_app_menu", "set_as_window_menu", "set_as_help_menu", "text", "set_text", "is_enabled", "set_enabled",
        "set_accelerator", "is_checked", "set_checked", "set_icon", "set_as_windows_menu"}},
      {"tray",
       {"new", "get_by_id", "remove_by_id", "set_icon", "set_menu", "set_tooltip", "set_title", "set_visible",
        "set_temp_dir_path", "set_icon_as_template", "set_show_menu_on_left_click"}},
      {"path",
       {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve", "resolve_directory"}},
      {"image", {"from_bytes", "from_path", "new", "rgba", "size"}},
      {"resources", {"close"}},
      {"clipboard-manager", {"write_text"}},
      {"dialog", {"ask", "confirm", "message", "open", "save"}},
      {"fs",
       {// reading
        "exists", "fstat", "lstat", "stat", "open", "read", "read_dir", "read_file", "read_text_file",
        "read_text_file_lines", "read_text_file_lines_next", "seek", "watch", "unwatch",
        // writing
        "copy_file", "create", "ftruncate", "truncate", "mkdir", "remove", "rename", "write", "write_file",
        "write_text_file"},
       true},
      {"log", {"log"}},
      {"opener", {"open_url", "reveal_item_in_dir"}},
      {"shell", {"open"}},
      {"store",
       {"clear", "delete", "entries", "get", "get_store", "has", "keys", "length", "load", "reload", "reset", "save",
        "set", "values"}},
      {"updater", {"check", "download", "download_and_install", "install"}},
  };
  return ops;
}

std::shared_ptr<const PermissionTable> build_default_table() {
  auto t = std::make_shared<PermissionTable>();
  t->capability = "default";
  // For example, "fs" with "read" becomes "plugin:fs|read" for "main" with scope {AppData, "**"},
  // while "app" with "name" becomes "plugin:app|name" with an empty scope.
  for (const auto& f : default_ops())
    for (const char* op : f.ops)
      t->allowed.push_back(Grant{fmt::format("plugin:{}|{}", f.facility, op), "main", true,
                                 f.file_scoped ? data_dir_scope() : std::vector<FileScopeEntry>{}});
  t->global_file_scope = global_scope();
  // These are the same four schemes the shell open pattern accepts.
  t->url_scope = {"mailto:", "tel:", "http://", "https://"};
  // Uses the same scheme constant the windows load their pages under.
  t->local_origin = host::asset_origin(kAssetScheme);
  return t;
}

}  // namespace

std::shared_ptr<const PermissionTable> default_permission_table() {
  // Initialised once, even when several threads make the first call at the same time; every caller
  // receives a copy of the pointer to that same table.
  static const std::shared_ptr<const PermissionTable> table = build_default_table();
  return table;
}

// Returns a new vector on each call with three grants, "plugin:credentials|get", "|set" and
// "|delete", for "main" without file scope.
std::vector<Grant> access_token_grants() {
  std::vector<Grant> out;
  for (const char* op : {"get", "set", "delete"})
    out.push_back(Grant{fmt::format("plugin:credentials|{}", op), "main", true, {}});
  return out;
}

}  // namespace quillvane::config
