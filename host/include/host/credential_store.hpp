// The operating system's credential store (Secret Service through libsecret),
// and an in-memory store behind the same interface for unit tests.
// Items are addressed by a service name and an account name.
#pragma once
#include <memory>
#include <optional>
#include <string>

namespace host {

struct SecretLookup {
  enum class Status { Found, Absent, Error } status = Status::Absent;
  std::string value;  // when Found
  std::string error;  // when Error (never contains the secret)
};

class CredentialStore {
 public:
  virtual ~CredentialStore() = default;
  virtual SecretLookup get(const std::string& service, const std::string& account) = 0;
  // Creates or replaces. Returns an error text, or nullopt on success.
  virtual std::optional<std::string> set(const std::string& service, const std::string& account,
                                         const std::string& secret) = 0;
  // Deleting an absent item succeeds. Returns an error text, or nullopt on success.
  virtual std::optional<std::string> remove(const std::string& service, const std::string& account) = 0;
};

// Items are filed under the Secret Service schema `schema_name` (the
// application's, e.g. "com.example.app.Credential").
std::shared_ptr<CredentialStore> make_secret_service_store(std::string schema_name);
std::shared_ptr<CredentialStore> make_memory_store();

// The process-wide store the application uses: the one the application
// installs at start-up (a test may install another). Until one is installed,
// every call answers an error, so nothing is kept where it would be lost.
std::shared_ptr<CredentialStore> credential_store();
void set_credential_store(std::shared_ptr<CredentialStore> store);

}  // namespace host
