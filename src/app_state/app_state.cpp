#include "host/utf8.hpp"
#include "src/app_state/app_state.hpp"

#include <fmt/format.h>

#include <system_error>

#include "host/credential_store.hpp"
#include "host/crypto.hpp"
#include "host/fs_util.hpp"
#include "host/log.hpp"

namespace quillvane {

namespace {

constexpr const char* kTarget = "app_lib::app_state";
constexpr const char* kCloseTarget = "app_lib";

// Real settings files take a few kilobytes; the limit only keeps a start from
// reading without end (a link to a device, a file filled by mistake).
constexpr std::uintmax_t kMaxSettingsFileBytes = 16 * 1024 * 1024;

// The text of a settings file, or nullopt when it cannot be used as text at
// all (no directory, missing, unreadable, not UTF-8): then the defaults apply
// without a parse error. Only a regular file is read, in the data directory
// or where a link there leads (users keep settings in a dotfiles folder),
// never with an open that could wait (a FIFO). Whatever is there and cannot
// be used is kept aside under a new name first, as the next save would
// otherwise write the defaults over it; a link is kept aside as the link.
std::optional<std::string> read_settings_text(const std::filesystem::path& data_dir, const char* name) {
  if (data_dir.empty()) return std::nullopt;
  const auto path = data_dir / name;
  auto read = host::fs::read_own_file(kTarget, path, kMaxSettingsFileBytes);
  if (read.status != host::fs::RegularRead::Status::ok) return std::nullopt;
  if (!host::is_valid_utf8(read.content)) {
    host::fs::keep_damaged_file(kTarget, path, "not valid UTF-8");
    return std::nullopt;
  }
  return std::move(read.content);
}

// Reads one settings file with `parse`; when its text is there but does not
// parse, the reader's description goes to the log and the file is kept aside.
template <class T, class Parse>
std::optional<T> load_settings_file(const std::filesystem::path& data_dir, const char* name, Parse parse) {
  auto text = read_settings_text(data_dir, name);
  if (!text) return std::nullopt;
  try {
    return parse(*text);
  } catch (const settings::ReadError& e) {
    host::log::error(kTarget, "Failed to parse {}: {}", name, e.what());
  }
  host::fs::keep_damaged_file(kTarget, data_dir / name, "it could not be parsed");
  return std::nullopt;
}

AIPreferences load_preferences(const std::filesystem::path& data_dir) {
  if (auto prefs = load_settings_file<AIPreferences>(data_dir, kPreferencesFile, parse_preferences)) return *prefs;
  host::log::info(kTarget, "Creating default preferences");
  return default_preferences();
}

std::vector<SystemPromptTemplate> load_system_prompts(const std::filesystem::path& data_dir) {
  if (auto prompts = load_settings_file<std::vector<SystemPromptTemplate>>(data_dir, kSystemPromptsFile,
                                                                           parse_system_prompts))
    return *prompts;
  host::log::info(kTarget, "Creating default system prompts");
  return default_system_prompts();
}

// The bytes of "preferences.json" as they are on disk now, for the check of
// an unfinished save; nothing when there is no regular file to read. Read
// through a link as the load reads it, since that is where saves write.
std::optional<std::string> preferences_on_disk(const std::filesystem::path& path) {
  auto read = host::fs::read_regular_file(path, kMaxSettingsFileBytes, host::fs::FinalLink::follow);
  if (read.status != host::fs::RegularRead::Status::ok) return std::nullopt;
  return std::move(read.content);
}

// A key that an existing file holds wins; otherwise the configuration's item.
// Answers what the store was found to hold: a key from the file was not
// asked for, and an item that could not be read is not known.
KeysInStore fill_keys_from_store(std::vector<ClientConfig>& configs) {
  KeysInStore known;
  auto store = host::credential_store();
  for (std::size_t i = 0; i < configs.size(); ++i) {
    auto& c = configs[i];
    if (c.api_key) continue;
    const auto account = api_key_account(configs, i);
    auto found = store->get(kApiKeyService, account);
    switch (found.status) {
      case host::SecretLookup::Status::Found:
        known[account] = found.value;
        c.api_key = std::move(found.value);
        break;
      case host::SecretLookup::Status::Absent: known[account] = std::nullopt; break;
      case host::SecretLookup::Status::Error:
        c.key_unreadable = true;
        host::log::warn(kTarget, "Failed to read API key from credential store: {}", found.error);
        break;
    }
  }
  return known;
}

struct SaveError {
  std::string text;
};

// A save changes two places, the key items in the credential store and
// "preferences.json", and a kill between them would leave a configuration
// enabled without its key or disabled with one. So a save first writes its
// whole intent as one item of the credential store: the digest of the
// preferences text it belongs to, and every key item's new value. Writing
// the file is the moment the save takes effect; the key items are updated
// afterwards and the intent removed last. Whoever finds an intent (the next
// start or the next save) completes it when the file on disk is the text it
// names, and drops it otherwise, when the file was never written and the key
// items were never touched.
constexpr const char* kPendingSaveAccount = "pending-save";

const std::string kKeyringFailure = "Failed to save API keys to the keyring: ";

struct KeyItem {
  std::string account;
  std::optional<std::string> key;  // none: the item is removed
};

// The item of every configuration that has a key is written; the item of one
// known to have none is removed. A key the store could not be asked for at
// start-up may still be there, so its item is left alone.
std::vector<KeyItem> key_items_of(const std::vector<ClientConfig>& configs) {
  std::vector<KeyItem> items;
  for (std::size_t i = 0; i < configs.size(); ++i) {
    const auto& c = configs[i];
    if (c.api_key || !c.key_unreadable) items.push_back({api_key_account(configs, i), c.api_key});
  }
  return items;
}

std::string pending_save_text(const std::string& preferences_text, const std::vector<KeyItem>& items) {
  host::Json list = host::Json::array();
  for (const auto& item : items)
    list.push_back({{"account", item.account}, {"key", item.key ? host::Json(*item.key) : host::Json(nullptr)}});
  host::Json intent = {{"preferences_sha256", host::crypto::sha256_hex(preferences_text)}, {"items", std::move(list)}};
  return intent.dump();
}

std::optional<std::string> apply_key_items(host::CredentialStore& store, const std::vector<KeyItem>& items) {
  for (const auto& item : items) {
    auto err = item.key ? store.set(kApiKeyService, item.account, *item.key) : store.remove(kApiKeyService, item.account);
    if (err) return err;
  }
  return std::nullopt;
}

// Completes or drops the intent of a save that did not end, given the text
// of "preferences.json" as it is now (none when the file cannot be read).
// Answers an error text only when the credential store refused a change.
std::optional<std::string> settle_pending_save(host::CredentialStore& store,
                                               const std::optional<std::string>& preferences_text) {
  auto found = store.get(kApiKeyService, kPendingSaveAccount);
  if (found.status != host::SecretLookup::Status::Found) return std::nullopt;
  std::vector<KeyItem> items;
  bool written = false;
  try {
    auto intent = host::Json::parse(found.value);
    written = preferences_text && intent.at("preferences_sha256").get<std::string>() ==
                                      host::crypto::sha256_hex(*preferences_text);
    for (const auto& item : intent.at("items")) {
      const auto& key = item.at("key");
      items.push_back({item.at("account").get<std::string>(),
                       key.is_null() ? std::nullopt : std::optional<std::string>(key.get<std::string>())});
    }
  } catch (const std::exception&) {
    written = false;  // not an intent this program wrote: nothing to complete
  }
  if (written) {
    if (auto err = apply_key_items(store, items)) return err;
    host::log::info(kTarget, "Completed an interrupted save of the API keys");
  }
  return store.remove(kApiKeyService, kPendingSaveAccount);
}

bool store_holds(const KeysInStore& known, const std::vector<KeyItem>& items) {
  for (const auto& item : items) {
    auto it = known.find(item.account);
    if (it == known.end() || it->second != item.key) return false;
  }
  return true;
}

// A settings file may be a link into the user's own folder; it stays one.
std::optional<std::string> write_settings_file(const std::filesystem::path& path, const std::string& text) {
  return host::fs::write_file_atomic_through_link(path, text);
}

// Steps 4 and 5 of a save: the intent, the file, the key items, in this order.
// A refusal of the credential store is said as such: the preferences
// themselves were serialised fine, and the user has to look at the keyring.
void write_preferences(const std::filesystem::path& data_dir, const std::vector<ClientConfig>& configs,
                       const std::string& prefs_text, KeysInStore& known) {
  const auto path = data_dir / kPreferencesFile;
  const auto items = key_items_of(configs);
  if (store_holds(known, items)) {
    // No item to change: the file alone is the save, and the store is not
    // called at all, not even to look for an unfinished save. A save of this
    // run leaves one only when it failed, and that made the items unknown;
    // one that the start could not read or complete is left to the next
    // start, which judges it by the file as ever.
    if (auto err = write_settings_file(path, prefs_text)) throw SaveError{"Failed to write preferences: " + *err};
    return;
  }

  // Unknown until this save has gone through whole: a failure at any step
  // sends the next save through the intent again.
  known.clear();
  auto store = host::credential_store();
  if (auto err = settle_pending_save(*store, preferences_on_disk(path)))
    throw SaveError{kKeyringFailure + *err};

  if (auto err = store->set(kApiKeyService, kPendingSaveAccount, pending_save_text(prefs_text, items)))
    throw SaveError{kKeyringFailure + *err};
  if (auto err = write_settings_file(path, prefs_text)) {
    store->remove(kApiKeyService, kPendingSaveAccount);
    throw SaveError{"Failed to write preferences: " + *err};
  }
  // The save has taken effect; a failure from here on is completed by the
  // next save or start from the intent, which stays until the items are right.
  if (auto err = apply_key_items(*store, items)) throw SaveError{kKeyringFailure + *err};
  if (auto err = store->remove(kApiKeyService, kPendingSaveAccount)) {
    host::log::warn(kTarget, "Failed to remove the record of a finished save: {}", *err);
    return;
  }
  for (const auto& item : items) known[item.account] = item.key;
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
  write_preferences(data_dir, inner.preferences.client_configs, prefs_text, inner.keys_in_store);

  std::string prompts_text;
  try {
    prompts_text = serialize_system_prompts(inner.system_prompts);
  } catch (const std::exception& e) {
    throw SaveError{std::string("Failed to serialize system prompts: ") + e.what()};
  }
  if (auto err = write_settings_file(data_dir / kSystemPromptsFile, prompts_text))
    throw SaveError{"Failed to write system prompts: " + *err};
}

std::string describe_system_error(const std::error_code& ec) { return ec.message(); }

bool is_lower_hex(std::string_view text) {
  return text.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

}  // namespace

bool is_settings_leftover(std::string_view name) {
  if (host::fs::is_temporary_name(name)) return true;
  // ".<name>.json.tmp-<12 hex digits>", as atomic writes named their files
  // before the temporary name became one of fixed length.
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
  // Before any key is read: the keys of a save cut short are made to agree
  // with the file that is on disk.
  // When that fails, the intent stays for the next start, and what is read
  // below is still what the items hold: a save with no key changed leaves
  // the store alone, and one that changes a key settles the intent first.
  if (!data_dir.empty())
    if (auto err = settle_pending_save(*host::credential_store(), preferences_on_disk(data_dir / kPreferencesFile)))
      host::log::warn(kTarget, "Failed to complete an interrupted save of the API keys: {}", *err);
  inner.keys_in_store = fill_keys_from_store(inner.preferences.client_configs);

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
  if (auto ec = host::fs::create_private_directories(data_dir, data_dir))
    return "Failed to create app data directory: " + describe_system_error(ec);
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
