// The values sign-in keeps between commands: the PKCE verifier and the OAuth
// state in "quillvane-auth.json" (application data directory), the refresh
// token in the credential store only.
#pragma once
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "host/command.hpp"
#include "host/kv_store.hpp"

namespace quillvane::auth {

inline constexpr const char* kAuthStoreFile = "quillvane-auth.json";
inline constexpr const char* kVerifierKey = "pkce_verifier";
inline constexpr const char* kStateKey = "oauth_state";
inline constexpr const char* kRefreshTokenKey = "refresh_token";
// Where the refresh token lives in the credential store.
inline constexpr const char* kCredentialService = "com.quillvane.app.auth";
inline constexpr const char* kCredentialAccount = "refresh_token";

// The store of "quillvane-auth.json" for the command's application, or
// "Failed to get store: " with the reason.
std::variant<std::shared_ptr<host::KvStore>, std::string> open_auth_store(const host::CommandMessage& app);

// A value (or none when absent), or the error message.
struct AuthValue {
  std::optional<std::string> value;
  std::optional<std::string> error;
};

AuthValue get_auth_value(const host::CommandMessage& app, const std::string& key);
// nullopt on success, otherwise the error message.
std::optional<std::string> set_auth_value(const host::CommandMessage& app, const std::string& key,
                                          const std::string& value);
std::optional<std::string> delete_auth_value(const host::CommandMessage& app, const std::string& key);

}  // namespace quillvane::auth
