/*
 * Builds the per-application data, config, cache and log directories from the XDG base variables,
 * each joined with the identifier. When a variable is unset or not absolute, the directory falls
 * back below HOME.
 */
#include "host/dirs.hpp"

#include <cstdlib>
#include <stdexcept>

namespace host {

namespace {
std::filesystem::path base(const char* var, const char* fallback_below_home) {
  // An empty or relative value is ignored, as if unset.
  if (const char* v = std::getenv(var); v && *v == '/') return v;
  const char* home = std::getenv("HOME");
  if (!home || !*home) throw std::runtime_error(std::string("neither ") + var + " nor HOME is set");
  return std::filesystem::path(home) / fallback_below_home;
}
}  // namespace

AppDirs AppDirs::for_identifier(const std::string& identifier) {
  AppDirs d;
  d.data = base("XDG_DATA_HOME", ".local/share") / identifier;
  // local_data is the same directory as data.
  d.local_data = d.data;
  d.config = base("XDG_CONFIG_HOME", ".config") / identifier;
  d.cache = base("XDG_CACHE_HOME", ".cache") / identifier;
  d.log = base("XDG_STATE_HOME", ".local/state") / identifier;
  return d;
}

}  // namespace host
