// The application's compiled configuration as the host reads it.
#pragma once
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "host/asset_table.hpp"

namespace host {

struct PermissionTable;  // host/permissions.hpp

struct WindowConfig {
  std::string label = "main";
  std::string url = "index.html";
  std::string title;
  int width = 800, height = 600;
  int min_width = 0, min_height = 0;
  bool center = false;
  bool transparent_title_bar = false;  // a macOS look; the GTK host keeps its title bar
};

struct UpdaterSettings {
  std::vector<std::string> endpoints;  // with {{target}}, {{arch}}, {{current_version}}
  std::string pubkey;                  // base64 of a minisign public key file
};

struct AppConfig {
  std::string product_name;
  std::string version;
  std::string identifier;
  // The URL scheme the embedded interface is served under (see asset_origin).
  std::string asset_scheme;
  // The Secret Service schema name the credential store files its items under.
  std::string credential_schema;
  std::vector<WindowConfig> windows;
  std::string csp;  // the policy text; script hashes are added per HTML answer
  std::vector<std::string> capabilities;  // references, e.g. "default"
  std::string deep_link_scheme;
  UpdaterSettings updater;
  std::string shell_open_pattern;  // a target passes shell open only when it matches
};

// The origin the embedded interface is served from under an asset scheme:
// "<scheme>://localhost". A custom scheme page is a secure context to WebKit,
// so same-origin fetches and storage work.
std::string asset_origin(std::string_view scheme);

struct PackageInfo {
  std::string name, version, authors, crate_name, description;
};

struct AppContext {
  AppConfig config;
  const AssetTable* assets = nullptr;
  PackageInfo package;
  std::shared_ptr<const PermissionTable> permissions;
  std::vector<unsigned char> default_icon_rgba;  // 32x32 RGBA
  int default_icon_size = 32;
};

}  // namespace host
