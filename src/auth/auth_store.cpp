/*
 * Keeps sign-in values per application: ordinary keys as strings in a key-value file under the
 * data directory, and the refresh token in the credential store. Each public call opens the file
 * store anew and turns a failure to open it into an error text. It then routes kRefreshTokenKey to
 * the credential store and every other key to the file. A refresh token found only in the file is
 * moved into the credential store on read, and file copies are dropped on write and delete.
 */
#include "src/auth/auth_store.hpp"

#include <exception>

#include "host/log.hpp"
#include "src/auth/auth_env.hpp"

namespace quillvane::auth {

namespace {

constexpr std::string_view kLogTarget = "app_lib::auth::store";

std::optional<std::string> save_store(host::KvStore& store) {
  if (auto err = store.save()) return "Failed to save store: " + *err;
  return std::nullopt;
}

// The credential store is asked first. The file is looked at only when the lookup reports neither
// Found nor Error.
AuthValue read_refresh_token(host::KvStore& store) {
  auto creds = auth_env().credentials();
  auto found = creds->get(kCredentialService, kCredentialAccount);
  if (found.status == host::SecretLookup::Status::Found) return {std::move(found.value), std::nullopt};
  if (found.status == host::SecretLookup::Status::Error)
    return {std::nullopt, "Failed to read credential store: " + found.error};

  // A file written by an earlier version may still hold the token in the
  // clear: hand it over to the credential store and only then drop it from
  // the file, so a failure can never lose it.
  auto legacy = store.get(kRefreshTokenKey);
  if (!legacy) return {};
  if (!legacy->is_string()) return {std::nullopt, "Invalid value type in store"};
  std::string token = legacy->get<std::string>();
  // If the credential store rejects the token, it stays in the file and is still returned, so the
  // next read tries the move again.
  if (auto err = creds->set(kCredentialService, kCredentialAccount, token)) {
    host::log::warn(kLogTarget, "Could not move the stored refresh token into the credential store: {}", *err);
    return {std::move(token), std::nullopt};
  }
  // The file entry is removed only after the credential store accepted the token. A failed save is
  // only logged, since the credential store already holds the token.
  store.remove(kRefreshTokenKey);
  if (auto err = store.save())
    host::log::warn(kLogTarget, "Could not rewrite {} after moving the refresh token: {}", kAuthStoreFile, *err);
  return {std::move(token), std::nullopt};
}

}  // namespace

// Any exception from resolving the directory or opening the file comes back as text, so callers
// only inspect the variant.
std::variant<std::shared_ptr<host::KvStore>, std::string> open_auth_store(const host::CommandMessage& app) {
  try {
    auto dir = auth_env().data_dir(app);
    return host::open_store(dir / kAuthStoreFile);
  } catch (const std::exception& e) {
    return std::string("Failed to get store: ") + e.what();
  }
}

AuthValue get_auth_value(const host::CommandMessage& app, const std::string& key) {
  auto opened = open_auth_store(app);
  if (auto* err = std::get_if<std::string>(&opened)) return {std::nullopt, *err};
  auto& store = *std::get<std::shared_ptr<host::KvStore>>(opened);
  if (key == kRefreshTokenKey) return read_refresh_token(store);
  auto value = store.get(key);
  if (!value) return {};
  // A stored value that is not a JSON string is reported as an error, not converted.
  if (!value->is_string()) return {std::nullopt, "Invalid value type in store"};
  return {value->get<std::string>(), std::nullopt};
}

std::optional<std::string> set_auth_value(const host::CommandMessage& app, const std::string& key,
                                          const std::string& value) {
  auto opened = open_auth_store(app);
  if (auto* err = std::get_if<std::string>(&opened)) return *err;
  auto& store = *std::get<std::shared_ptr<host::KvStore>>(opened);
  // A failure to write the credential is returned before the file is touched.
  if (key == kRefreshTokenKey) {
    if (auto err = auth_env().credentials()->set(kCredentialService, kCredentialAccount, value))
      return "Failed to save credential: " + *err;
    // A token left in the file by an earlier version is now stale: drop it.
    if (store.remove(kRefreshTokenKey)) {
      if (auto err = store.save())
        host::log::warn(kLogTarget, "Could not rewrite {} after dropping the old refresh token: {}", kAuthStoreFile, *err);
    }
    return std::nullopt;
  }
  store.set(key, host::Json(value));
  return save_store(store);
}

std::optional<std::string> delete_auth_value(const host::CommandMessage& app, const std::string& key) {
  auto opened = open_auth_store(app);
  if (auto* err = std::get_if<std::string>(&opened)) return *err;
  auto& store = *std::get<std::shared_ptr<host::KvStore>>(opened);
  // The credential is removed first, and its failure returns early. For every key, the refresh
  // token included, the file entry is then removed and the file saved, which also clears a legacy
  // copy.
  if (key == kRefreshTokenKey) {
    if (auto err = auth_env().credentials()->remove(kCredentialService, kCredentialAccount))
      return "Failed to delete credential: " + *err;
  }
  store.remove(key);
  return save_store(store);
}

}  // namespace quillvane::auth
