// The facility operations the interface may call (store, file access with
// scopes, dialogs, clipboard, shell open, URL opener, application
// information, events, resources and the interface's credential items),
// registered into the application's FacilityRegistry by the services below.
#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "host/app.hpp"
#include "host/clipboard.hpp"
#include "host/file_dialogs.hpp"
#include "host/permissions.hpp"

namespace host {

// Opens a URL in the default application; returns the error text or nullopt.
using UriLauncher = std::function<std::optional<std::string>(const std::string& uri)>;

// GIO's default handler for the URI's scheme (g_app_info_launch_default_for_uri):
// no shell is involved.
UriLauncher gio_uri_launcher();

// What the facilities need from the desktop backend; tests pass fakes.
struct FacilityPlatform {
  std::shared_ptr<FileDialogs> file_dialogs;
  std::shared_ptr<Clipboard> clipboard;
  UriLauncher open_uri;
};

// The title of the save dialog that asks where a download goes.
inline constexpr const char* kDownloadDialogTitle = "Save As";

// The service "com.quillvane.app.interface" under which the interface keeps
// its access token in the credential store.
inline constexpr const char* kInterfaceCredentialService = "com.quillvane.app.interface";

// One service per facility, to be registered in the start-up order. Each
// registers its operations when started; `core` (application information,
// events, resources, the credential items, and a clear refusal for granted
// operations this host does not provide) may go anywhere.
struct FacilityServices {
  std::unique_ptr<Service> store;            // key-value store files
  std::unique_ptr<Service> fs;               // file access for the interface
  std::unique_ptr<Service> persisted_scope;  // dialog-picked paths across launches
  std::unique_ptr<Service> clipboard;
  std::unique_ptr<Service> dialog;           // message/ask/confirm, open/save, where downloads go
  std::unique_ptr<Service> shell;            // shell open
  std::unique_ptr<Service> opener;           // URL opener
  std::unique_ptr<Service> core;
};

FacilityServices make_facility_services(FacilityPlatform platform, std::shared_ptr<const PermissionTable> table);

// The text a granted operation that this host does not provide is refused with.
std::string not_provided_text(const std::string& op);

// Shell open's target rule: the configured pattern must match the whole
// target (an empty pattern lets nothing through).
bool shell_target_allowed(const std::string& pattern, const std::string& target);

// The URL opener's rule: the URL starts with one of the scope's prefixes and
// has something after it (an HTTP(S) URL needs a host).
bool url_in_scope(const PermissionTable& table, const std::string& url);

// Store names are file names inside the application data directory; returns
// the refusal text for an absolute path, "..", a separator or an empty name.
std::optional<std::string> check_store_name(const std::string& name);

}  // namespace host
