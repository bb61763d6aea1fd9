// The Secret Service (GNOME Keyring, KWallet) through libsecret's synchronous API.
#include <libsecret/secret.h>

#include <string>
#include <utility>

#include "host/credential_store.hpp"
#include "host/wait_note.hpp"

namespace host {

namespace {

// A call blocks until the keyring answers: about 25 s (D-Bus's limit) when
// its daemon hangs, as long as the user takes with a prompt it shows.
constexpr const char* kWaitingFor = "a call to the keyring";

// Returns the GError's message and frees the error; a null error or a null message gives the
// generic text instead.
std::string take_error(GError* error) {
  std::string text = error && error->message ? error->message : "credential store error";
  if (error) g_error_free(error);
  return text;
}

class SecretServiceStore : public CredentialStore {
 public:
  // libsecret keeps the schema's name pointer: the store owns the text.
  explicit SecretServiceStore(std::string schema_name)
      : name_(std::move(schema_name)),
        schema_{name_.c_str(),
                SECRET_SCHEMA_NONE,
                {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING}, {"account", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, {}}},
                0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr} {}

  SecretLookup get(const std::string& service, const std::string& account) override {
    // The note stays open for the whole blocking call, so describe_waits can name this step if a
    // stop cannot wait for it.
    WaitNote note(kWaitingFor);
    GError* error = nullptr;
    // Items are matched by the schema's two attributes, and the variadic attribute list must end
    // with nullptr.
    gchar* value = secret_password_lookup_sync(&schema_, nullptr, &error, "service", service.c_str(), "account",
                                               account.c_str(), nullptr);
    // The error is checked before the value: a GError means Error, while no error and no value
    // means the item is absent.
    if (error) return {SecretLookup::Status::Error, {}, take_error(error)};
    if (!value) return {SecretLookup::Status::Absent, {}, {}};
    std::string out = value;
    secret_password_free(value);
    return {SecretLookup::Status::Found, std::move(out), {}};
  }

  std::optional<std::string> set(const std::string& service, const std::string& account,
                                 const std::string& secret) override {
    WaitNote note(kWaitingFor);
    GError* error = nullptr;
    // The label is the item's display text, such as "app (user)".
    std::string label = service + " (" + account + ")";
    gboolean ok = secret_password_store_sync(&schema_, SECRET_COLLECTION_DEFAULT, label.c_str(), secret.c_str(),
                                             nullptr, &error, "service", service.c_str(), "account",
                                             account.c_str(), nullptr);
    if (error) return take_error(error);
    // A false result without a GError still counts as a failure.
    if (!ok) return std::string("credential store refused the item");
    return std::nullopt;
  }

  std::optional<std::string> remove(const std::string& service, const std::string& account) override {
    WaitNote note(kWaitingFor);
    GError* error = nullptr;
    // The call's boolean result, whether anything was removed, is ignored, so clearing an absent
    // item succeeds.
    secret_password_clear_sync(&schema_, nullptr, &error, "service", service.c_str(), "account", account.c_str(),
                               nullptr);
    if (error) return take_error(error);
    return std::nullopt;
  }

 private:
  // Declared before schema_ because members are built in declaration order, and the schema takes
  // name_.c_str() while it is built.
  std::string name_;
  SecretSchema schema_;
};

}  // namespace

// Each call builds a separate store whose schema is named schema_name.
std::shared_ptr<CredentialStore> make_secret_service_store(std::string schema_name) {
  return std::make_shared<SecretServiceStore>(std::move(schema_name));
}

}  // namespace host
