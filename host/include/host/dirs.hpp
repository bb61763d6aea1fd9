// Per-application directories under the XDG base directories, named after the
// application identifier ("com.quillvane.app").
#pragma once
#include <filesystem>
#include <string>

namespace host {

struct AppDirs {
  std::filesystem::path data;        // $XDG_DATA_HOME/<id>   (~/.local/share/<id>)
  std::filesystem::path config;      // $XDG_CONFIG_HOME/<id> (~/.config/<id>)
  std::filesystem::path cache;       // $XDG_CACHE_HOME/<id>  (~/.cache/<id>)
  std::filesystem::path local_data;  // same as data on Linux
  std::filesystem::path log;         // $XDG_STATE_HOME/<id>  (~/.local/state/<id>)

  // Resolves from the environment; throws std::runtime_error when neither the
  // XDG variable nor HOME is usable.
  static AppDirs for_identifier(const std::string& identifier);
};

}  // namespace host
