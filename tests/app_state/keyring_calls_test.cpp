// What a save asks of the credential store. A keyring may be locked, not
// made yet (its daemon then asks for a new password over the window and
// waits), or gone: a save with no key to change must write the settings
// files without calling it at all, while a key change still goes through
// the recorded intent that a kill at any moment relies on.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "host/credential_store.hpp"
#include "host/crypto.hpp"
#include "host/json.hpp"
#include "src/app_state/app_state.hpp"
#include "src/app_state/preferences.hpp"
#include "support/shell_fixture.hpp"

using namespace quillvane;
using qvtest::contains;

namespace {

const std::string kOllama = "Ollama:1:model=llama2";
const std::string kOpenAi = "OpenAI:1:model=deepseek-r1-distill-qwen-7b";
const std::string kOpenRouter = "OpenRouter:1:no-model";

// Records every call as "<op> <account> <old|new>", the last word saying
// whether "preferences.json" held the text of the save at that moment; from
// call number `refuse_from` on (counting from 0) it refuses, as a keyring
// does that is locked or has no collection to write to.
class CountingStore : public host::CredentialStore {
 public:
  CountingStore(std::shared_ptr<host::CredentialStore> inner, std::function<bool()> file_is_new)
      : inner_(std::move(inner)), file_is_new_(std::move(file_is_new)) {}
  host::SecretLookup get(const std::string& s, const std::string& a) override {
    if (note("get", a) && refuse_reads) return {host::SecretLookup::Status::Error, {}, "the keyring refused"};
    return inner_->get(s, a);
  }
  std::optional<std::string> set(const std::string& s, const std::string& a, const std::string& v) override {
    if (note("set", a)) return std::string("the keyring refused");
    return inner_->set(s, a, v);
  }
  std::optional<std::string> remove(const std::string& s, const std::string& a) override {
    if (note("remove", a)) return std::string("the keyring refused");
    return inner_->remove(s, a);
  }
  std::vector<std::string> calls;
  std::size_t refuse_from = SIZE_MAX;
  bool refuse_reads = true;

 private:
  bool note(const char* op, const std::string& account) {
    calls.push_back(std::string(op) + " " + account + (file_is_new_() ? " new" : " old"));
    return calls.size() > refuse_from;
  }
  std::shared_ptr<host::CredentialStore> inner_;
  std::function<bool()> file_is_new_;
};

class KeyringCalls : public qvtest::ShellTest {
 protected:
  // An empty data folder and an empty credential store, for the next case.
  void start_afresh() {
    std::filesystem::remove_all(data_dir());
    std::filesystem::create_directories(data_dir());
    store = host::make_memory_store();
    host::set_credential_store(store);
  }
  // The store, as the program's start-up found it, wrapped in one that
  // counts from now on; "preferences.json" is "new" once it holds `state`'s text.
  std::shared_ptr<CountingStore> count_calls(const std::shared_ptr<AppState>& state) {
    auto counting = std::make_shared<CountingStore>(store, [this, state] {
      return file("preferences.json") == serialize_preferences(state->inner->preferences);
    });
    host::set_credential_store(counting);
    return counting;
  }
  std::optional<std::string> stored(const std::string& account) {
    auto found = store->get(kApiKeyService, account);
    if (found.status != host::SecretLookup::Status::Found) return std::nullopt;
    return found.value;
  }
};

// Every way a save can end (the close, or a key command's save), with and
// without a key to change. Without one the store is not asked anything (not
// even for an unfinished save) and the files are written even though it
// refuses every call; with one, the intent goes first, then the file, then
// the items, and the intent is removed last.
TEST_F(KeyringCalls, ASaveCallsTheStoreOnlyWhenAKeyItemDiffers) {
  struct Case {
    std::string name;
    bool on_close;  // save_state_on_close, else save_app_state
    std::function<void(AIPreferences&)> change;
    bool refuse;
    std::vector<std::string> calls;
  };
  const std::vector<std::string> no_call;
  auto through_intent = [](std::vector<std::string> items) {
    std::vector<std::string> calls = {"get pending-save old", "set pending-save old"};
    for (auto& i : items) calls.push_back(i + " new");
    calls.push_back("remove pending-save new");
    return calls;
  };
  const std::vector<Case> cases = {
      {"close, nothing changed", true, [](AIPreferences&) {}, true, no_call},
      {"key command's save, nothing changed", false, [](AIPreferences&) {}, true, no_call},
      {"close, a base address changed", true,
       [](AIPreferences& p) { p.client_configs[0].base_url = "http://127.0.0.1:9/api"; }, true, no_call},
      {"the key the store holds, stored again", false,
       [](AIPreferences& p) { p.client_configs[1].api_key = "sk-one"; }, true, no_call},
      {"a key set where there was none", false,
       [](AIPreferences& p) {
         p.client_configs[2].api_key = "sk-new";
         p.client_configs[2].enabled = true;
       },
       false,
       through_intent({"remove " + kOllama, "set " + kOpenAi, "set " + kOpenRouter})},
      {"a key changed, saved by the close", true, [](AIPreferences& p) { p.client_configs[1].api_key = "sk-changed"; },
       false, through_intent({"remove " + kOllama, "set " + kOpenAi, "remove " + kOpenRouter})},
      {"a key removed", false,
       [](AIPreferences& p) {
         p.client_configs[1].api_key.reset();
         p.client_configs[1].enabled = false;
       },
       false, through_intent({"remove " + kOllama, "remove " + kOpenAi, "remove " + kOpenRouter})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    start_afresh();
    store->set(kApiKeyService, kOpenAi, "sk-one");
    auto state = load_app_state(data_dir());
    ASSERT_EQ(state->inner->preferences.client_configs[1].api_key, "sk-one");
    c.change(state->inner->preferences);
    const auto log_before = log_text().size();

    auto counting = count_calls(state);
    counting->refuse_from = c.refuse ? 0 : SIZE_MAX;
    if (c.on_close)
      save_state_on_close(*state, data_dir());
    else
      EXPECT_EQ(save_app_state(*state, data_dir()), std::nullopt);
    EXPECT_EQ(counting->calls, c.calls);
    EXPECT_EQ(file("preferences.json"), serialize_preferences(state->inner->preferences));
    EXPECT_EQ(file("system_prompts.json"), serialize_system_prompts(state->inner->system_prompts));
    EXPECT_FALSE(contains(log_text().substr(log_before), "ERROR")) << log_text();

    // The store holds what the state holds, and the next close asks nothing.
    const auto& configs = state->inner->preferences.client_configs;
    for (std::size_t i = 0; i < configs.size(); ++i)
      EXPECT_EQ(stored(api_key_account(configs, i)), configs[i].api_key) << i;
    EXPECT_EQ(stored("pending-save"), std::nullopt);
    counting->calls.clear();
    save_state_on_close(*state, data_dir());
    EXPECT_EQ(counting->calls, no_call);
  }
}

// A save whose keyring step was refused, part-way or at once, leaves the
// store's content unknown: the next save goes through the intent again
// (completing what the refused one left), and only once that went through
// does a close stop asking.
TEST_F(KeyringCalls, AfterARefusedKeyringStepTheNextSaveGoesThroughTheIntentAgain) {
  struct Case {
    std::string name;
    std::size_t refuse_from;  // the first call of the save that is refused
  };
  const std::vector<Case> cases = {
      {"refused at once", 0},
      {"refused after the file was written", 2},
      {"refused when the intent was to be removed", 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    start_afresh();
    auto state = load_app_state(data_dir());
    state->inner->preferences.client_configs[2].api_key = "sk-new";
    auto refused = count_calls(state);
    refused->refuse_from = c.refuse_from;
    EXPECT_EQ(save_app_state(*state, data_dir()).value_or(""),
              c.refuse_from == 5 ? "" : "Failed to save API keys to the keyring: the keyring refused");

    // The next save, with nothing changed since, goes through the store...
    auto counting = count_calls(state);
    save_state_on_close(*state, data_dir());
    ASSERT_FALSE(counting->calls.empty());
    EXPECT_TRUE(counting->calls.front().starts_with("get pending-save ")) << counting->calls.front();
    EXPECT_EQ(stored(kOpenRouter), "sk-new");
    EXPECT_EQ(stored("pending-save"), std::nullopt);
    EXPECT_EQ(file("preferences.json"), serialize_preferences(state->inner->preferences));
    // ...and the one after it no longer does.
    counting->calls.clear();
    save_state_on_close(*state, data_dir());
    EXPECT_TRUE(counting->calls.empty()) << counting->calls.front();
  }
}

// A save killed after it wrote the file, whose intent the next start could
// not complete (the keyring refused changes): the start reads the items as
// they are, a close with nothing changed leaves them and the intent alone
// (the file it writes is the one the intent names), and the start after it
// completes the save.
TEST_F(KeyringCalls, AnUnfinishedSaveTheStartCouldNotCompleteIsLeftToTheNextStart) {
  auto first = load_app_state(data_dir());
  first->inner->preferences.client_configs[2].api_key = "sk-new";
  first->inner->preferences.client_configs[2].enabled = true;
  const auto text = serialize_preferences(first->inner->preferences);
  write("preferences.json", text);
  const std::string intent = host::Json({{"preferences_sha256", host::crypto::sha256_hex(text)},
                                         {"items", {{{"account", kOpenRouter}, {"key", "sk-new"}}}}})
                                 .dump();
  store->set(kApiKeyService, "pending-save", intent);

  auto refusing = std::make_shared<CountingStore>(store, [] { return false; });
  refusing->refuse_from = 0;
  refusing->refuse_reads = false;
  host::set_credential_store(refusing);
  auto state = load_app_state(data_dir());
  EXPECT_TRUE(contains(log_text(),
                       "[WARN] Failed to complete an interrupted save of the API keys: the keyring refused"));
  EXPECT_FALSE(state->inner->preferences.client_configs[2].api_key);

  auto counting = count_calls(state);
  save_state_on_close(*state, data_dir());
  EXPECT_TRUE(counting->calls.empty()) << counting->calls.front();
  EXPECT_EQ(file("preferences.json"), text);
  EXPECT_EQ(stored("pending-save"), intent);

  host::set_credential_store(store);
  auto next = load_app_state(data_dir());
  EXPECT_EQ(next->inner->preferences, first->inner->preferences);
  EXPECT_EQ(stored("pending-save"), std::nullopt);
}

// A key that a file of an earlier version holds was never asked of the
// store: the first save moves it there (and out of the file), later ones
// leave the store alone.
TEST_F(KeyringCalls, AKeyReadFromTheFileIsMovedToTheStoreOnce) {
  auto prefs = default_preferences();
  prefs.client_configs[2].api_key = "sk-from-file";
  auto text = serialize_preferences(prefs);
  const std::string null_key = "\"api_key\": null";
  auto at = text.rfind(null_key);
  ASSERT_NE(at, std::string::npos);
  text.replace(at, null_key.size(), "\"api_key\": \"sk-from-file\"");
  write("preferences.json", text);
  auto state = load_app_state(data_dir());
  ASSERT_EQ(state->inner->preferences.client_configs[2].api_key, "sk-from-file");

  auto counting = count_calls(state);
  save_state_on_close(*state, data_dir());
  EXPECT_FALSE(counting->calls.empty());
  EXPECT_EQ(stored(kOpenRouter), "sk-from-file");
  EXPECT_FALSE(contains(file("preferences.json"), "sk-from-file"));
  counting->calls.clear();
  save_state_on_close(*state, data_dir());
  EXPECT_TRUE(counting->calls.empty());
}

}  // namespace
