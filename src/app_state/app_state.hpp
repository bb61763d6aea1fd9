// The application state: AI preferences, system prompts and the provider
// clients built from them, behind one mutex; loaded once at start-up and saved
// to "preferences.json" and "system_prompts.json" in the data directory.
#pragma once
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/app.hpp"
#include "src/app_state/preferences.hpp"
#include "src/llm_clients/unified_client.hpp"

namespace quillvane {

inline constexpr const char* kPreferencesFile = "preferences.json";
inline constexpr const char* kSystemPromptsFile = "system_prompts.json";
// The credential-store service under which the provider API keys are kept.
inline constexpr const char* kApiKeyService = "com.quillvane.app.llm-api-key";

// What the credential store is known to hold, by API-key account: the key,
// or nullopt when it is known to hold none. The load fills it with what it
// read and each save that went through with what it wrote; an account that
// is not here is unknown. A save calls the store only when an item differs,
// so a close with nothing changed never waits on a keyring (one that is
// locked, or not made yet and asking for a password).
using KeysInStore = std::map<std::string, std::optional<std::string>>;

struct AppStateInner {
  AIPreferences preferences;
  std::vector<SystemPromptTemplate> system_prompts;
  UnifiedClient unified_client;
  KeysInStore keys_in_store;
};

// The managed state: one mutex around AppStateInner, registered once.
struct AppState {
  std::mutex mutex;
  std::unique_ptr<AppStateInner> inner;  // guarded by mutex
  AppState();
  explicit AppState(AppStateInner value);
  ~AppState();
};

// Loads preferences and system prompts from `data_dir` (defaults when missing
// or unreadable), fills in the keys from the credential store and builds the
// provider clients. Never fails; writes nothing to disk.
std::shared_ptr<AppState> load_app_state(const std::filesystem::path& data_dir);

// A save writes each settings file under a temporary name first; a kill
// before the rename leaves that name behind. Such names (and nothing else)
// are removed at start-up, before the files are read.
bool is_settings_leftover(std::string_view name);
void remove_settings_leftovers(const std::filesystem::path& data_dir);

// Writes both settings files (creating the directory) and updates the
// credential-store items when one differs from what the store is known to
// hold. Answers the error text, or nullopt on success. A settings file that
// is a link to a regular file is written through it: the link stays.
std::optional<std::string> save_app_state(host::App& app);
std::optional<std::string> save_app_state(AppState& state, const std::filesystem::path& data_dir);

// Writes both settings files; a failure is one error record, never thrown. Blocks.
void save_state_on_close(host::App& app);
void save_state_on_close(AppState& state, const std::filesystem::path& data_dir);

// The credential-store account of configuration `index` of `configs`: named
// by its provider and completion model (and, for configurations that share
// both, by which of them it is), so it survives reordering of the list.
std::string api_key_account(const std::vector<ClientConfig>& configs, std::size_t index);

}  // namespace quillvane
