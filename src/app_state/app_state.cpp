#include "host/utf8.hpp"
#include "src/app_state/app_state.hpp"

#include <fmt/format.h>

#include <system_error>

#include "host/credential_store.hpp"
#include "host/fs_util.hpp"
#include "host/log.hpp"

namespace quillvane {

namespace {

constexpr const char* kTarget = "app_lib::app_state";
constexpr const char* kCloseTarget = "app_lib";

// The text of a settings file, or nullopt when it cannot be used as text at
// all (no directory, missing, unreadable, not UTF-8): then the defaults apply
// without a parse error.
std::optional<std::string> read_settings_text(const std::filesystem::path& data_dir, const char* name) {
  if (data_dir.empty()) return std::nullopt;
  auto text = host::fs::read_file(data_dir / name);
  if (!text || !host::is_valid_utf8(*text)) return std::nullopt;
  return text;
}

AIPreferences load_preferences(const std::filesystem::path& data_dir) {
  if (auto text = read_settings_text(data_dir, kPreferencesFile)) {
    try {
      return parse_preferences(*text);
    } catch (const settings::ReadError& e) {
      host::log::error(kTarget, "Failed to parse preferences.json: {}", e.what());
    }
  }
  host::log::info(kTarget, "Creating default preferences");
  return default_preferences();
}

std::vector<SystemPromptTemplate> load_system_prompts(const std::filesystem::path& data_dir) {
  if (auto text = read_settings_text(data_dir, kSystemPromptsFile)) {
    try {
      return parse_system_prompts(*text);
    } catch (const settings::ReadError& e) {
      host::log::error(kTarget, "Failed to parse system_prompts.json: {}", e.what());
    }
  }
  host::log::info(kTarget, "Creating default system prompts");
  return default_system_prompts();
}

// A key that an existing file holds wins; otherwise the configuration's item.
void fill_keys_from_store(std::vector<ClientConfig>& configs) {
  auto store = host::credential_store();
  for (std::size_t i = 0; i < configs.size(); ++i) {
    auto& c = configs[i];
    if (c.api_key) continue;
    auto found = store->get(kApiKeyService, api_key_account(configs, i));
    switch (found.status) {
      case host::SecretLookup::Status::Found: c.api_key = std::move(found.value); break;
      case host::SecretLookup::Status::Absent: break;
      case host::SecretLookup::Status::Error:
        c.key_unreadable = true;
        host::log::warn(kTarget, "Failed to read API key from credential store: {}", found.error);
        break;
    }
  }
}

struct SaveError {
  std::string text;
};

// Writes the item of every configuration that has a key and removes the item
// of one known to have none. A key the store could not be asked for at
// start-up may still be there, so its item is left alone.
void update_key_items(const std::vector<ClientConfig>& configs) {
  auto store = host::credential_store();
  for (std::size_t i = 0; i < configs.size(); ++i) {
    const auto& c = configs[i];
    std::optional<std::string> err;
    if (c.api_key) err = store->set(kApiKeyService, api_key_account(configs, i), *c.api_key);
    else if (!c.key_unreadable) err = store->remove(kApiKeyService, api_key_account(configs, i));
    if (err) throw SaveError{"Failed to serialize preferences: " + *err};
  }
}

// Steps 3 to 8 of a save, with the state mutex held for all of them.
void write_locked(AppState& state, const std::filesystem::path& data_dir) {
  std::unique_lock<std::mutex> lock;
  try {
    lock = std::unique_lock(state.mutex);
  } catch (const std::system_error& e) {
    throw SaveError{std::string("Failed to lock app state: ") + e.what()};
  }
  auto& inner = *state.inner;

  std::string prefs_text;
  try {
    prefs_text = serialize_preferences(inner.preferences);
  } catch (const std::exception& e) {
    throw SaveError{std::string("Failed to serialize preferences: ") + e.what()};
  }
  update_key_items(inner.preferences.client_configs);
  if (auto err = host::fs::write_file_atomic(data_dir / kPreferencesFile, prefs_text))
    throw SaveError{"Failed to write preferences: " + *err};

  std::string prompts_text;
  try {
    prompts_text = serialize_system_prompts(inner.system_prompts);
  } catch (const std::exception& e) {
    throw SaveError{std::string("Failed to serialize system prompts: ") + e.what()};
  }
  if (auto err = host::fs::write_file_atomic(data_dir / kSystemPromptsFile, prompts_text))
    throw SaveError{"Failed to write system prompts: " + *err};
}

std::string describe_system_error(const std::error_code& ec) { return ec.message(); }

bool is_lower_hex(std::string_view text) {
  return text.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

}  // namespace

bool is_settings_leftover(std::string_view name) {
  // ".<name>.json.tmp-<12 hex digits>", as an atomic write names its file.
  constexpr std::string_view kMiddle = ".json.tmp-";
  constexpr std::size_t kDigits = 12;
  if (name.size() < 1 + 1 + kMiddle.size() + kDigits || name.front() != '.') return false;
  const auto digits = name.substr(name.size() - kDigits);
  const auto middle = name.substr(name.size() - kDigits - kMiddle.size(), kMiddle.size());
  return middle == kMiddle && is_lower_hex(digits);
}

void remove_settings_leftovers(const std::filesystem::path& data_dir) {
  if (data_dir.empty()) return;
  std::error_code ec;
  std::filesystem::directory_iterator it(data_dir, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    const auto name = it->path().filename().string();
    std::error_code kind;
    if (!is_settings_leftover(name) || !it->is_regular_file(kind) || it->is_symlink(kind)) continue;
    if (std::filesystem::remove(it->path(), kind))
      host::log::info(kTarget, "Removed a settings file left unfinished: {}", name);
  }
}

AppState::AppState() : inner(std::make_unique<AppStateInner>()) {}
AppState::AppState(AppStateInner value) : inner(std::make_unique<AppStateInner>(std::move(value))) {}
AppState::~AppState() = default;

std::string api_key_account(const std::vector<ClientConfig>& configs, std::size_t index) {
  const auto& c = configs.at(index);
  std::size_t occurrence = 1;
  for (std::size_t k = 0; k < index; ++k)
    if (configs[k].client_type == c.client_type && configs[k].completion_model == c.completion_model) ++occurrence;
  return fmt::format("{}:{}:{}", to_string(c.client_type), occurrence,
                     c.completion_model ? "model=" + *c.completion_model : std::string("no-model"));
}

std::shared_ptr<AppState> load_app_state(const std::filesystem::path& data_dir) {
  AppStateInner inner;
  remove_settings_leftovers(data_dir);
  inner.preferences = load_preferences(data_dir);
  inner.system_prompts = load_system_prompts(data_dir);
  fill_keys_from_store(inner.preferences.client_configs);

  auto built = build_unified_client(inner.preferences.client_configs);
  if (auto* clients = std::get_if<UnifiedClient>(&built)) {
    inner.unified_client = std::move(*clients);
    host::log::info(kTarget, "Successfully initialized LLM client with {} configurations",
                    inner.preferences.client_configs.size());
  } else {
    host::log::warn(kTarget, "Failed to initialize LLM client with saved configs: {}", std::get<std::string>(built));
    host::log::info(kTarget, "Creating fallback local client");
    auto fallback = build_provider_clients({fallback_client_config()});
    if (auto* clients = std::get_if<UnifiedClient>(&fallback)) inner.unified_client = std::move(*clients);
  }
  return std::make_shared<AppState>(std::move(inner));
}

std::optional<std::string> save_app_state(AppState& state, const std::filesystem::path& data_dir) {
  if (data_dir.empty()) return std::string("Failed to get app data directory: no data directory is known");
  std::error_code ec;
  std::filesystem::create_directories(data_dir, ec);
  if (ec) return "Failed to create app data directory: " + describe_system_error(ec);
  try {
    write_locked(state, data_dir);
  } catch (const SaveError& e) {
    return e.text;
  }
  host::log::debug(kTarget, "App state saved successfully");
  return std::nullopt;
}

std::optional<std::string> save_app_state(host::App& app) {
  std::shared_ptr<AppState> state;
  try {
    state = app.state().get<AppState>();
  } catch (const std::exception& e) {
    return std::string("Failed to lock app state: ") + e.what();
  }
  return save_app_state(*state, app.dirs().data);
}

void save_state_on_close(AppState& state, const std::filesystem::path& data_dir) {
  if (data_dir.empty()) {
    host::log::error(kCloseTarget, "Failed to get app data directory: no data directory is known");
    return;
  }
  try {
    write_locked(state, data_dir);
  } catch (const SaveError& e) {
    host::log::error(kCloseTarget, "{}", e.text);
  }
}

void save_state_on_close(host::App& app) {
  std::shared_ptr<AppState> state;
  try {
    state = app.state().get<AppState>();
  } catch (const std::exception& e) {
    host::log::error(kCloseTarget, "Failed to lock app state: {}", e.what());
    return;
  }
  save_state_on_close(*state, app.dirs().data);
}

}  // namespace quillvane
