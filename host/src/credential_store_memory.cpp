/*
 * Provides an in-process credential store, a fallback store that refuses every call, and the
 * process-wide store slot. MemoryStore keeps secrets in a map keyed by the (service, account) pair
 * under a mutex. MissingStore answers every get, set and remove with the same error.
 * credential_store hands out whatever set_credential_store last installed, and creates a
 * MissingStore when the slot is empty.
 */
#include <map>
#include <mutex>

#include "host/credential_store.hpp"

namespace host {

namespace {

class MemoryStore : public CredentialStore {
 public:
  SecretLookup get(const std::string& service, const std::string& account) override {
    std::lock_guard lock(mu_);
    auto it = items_.find({service, account});
    if (it == items_.end()) return {SecretLookup::Status::Absent, {}, {}};
    return {SecretLookup::Status::Found, it->second, {}};
  }
  std::optional<std::string> set(const std::string& service, const std::string& account,
                                 const std::string& secret) override {
    std::lock_guard lock(mu_);
    // Setting a pair that already exists overwrites its secret.
    items_[{service, account}] = secret;
    return std::nullopt;
  }
  std::optional<std::string> remove(const std::string& service, const std::string& account) override {
    std::lock_guard lock(mu_);
    // Removing an absent pair is not an error.
    items_.erase({service, account});
    return std::nullopt;
  }

 private:
  std::mutex mu_;
  std::map<std::pair<std::string, std::string>, std::string> items_;
};

class MissingStore : public CredentialStore {
 public:
  SecretLookup get(const std::string&, const std::string&) override {
    return {SecretLookup::Status::Error, {}, kMissing};
  }
  std::optional<std::string> set(const std::string&, const std::string&, const std::string&) override {
    return kMissing;
  }
  std::optional<std::string> remove(const std::string&, const std::string&) override { return kMissing; }

 private:
  static constexpr const char* kMissing = "no credential store is installed";
};

std::mutex global_mu;
std::shared_ptr<CredentialStore> global_store;

}  // namespace

std::shared_ptr<CredentialStore> make_memory_store() { return std::make_shared<MemoryStore>(); }

std::shared_ptr<CredentialStore> credential_store() {
  std::lock_guard lock(global_mu);
  // After set_credential_store(nullptr) the slot is empty again, so the next call here installs a
  // fresh MissingStore.
  if (!global_store) global_store = std::make_shared<MissingStore>();
  return global_store;
}

void set_credential_store(std::shared_ptr<CredentialStore> store) {
  std::lock_guard lock(global_mu);
  global_store = std::move(store);
}

}  // namespace host
