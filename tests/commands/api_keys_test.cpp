// The API-key and system-prompt commands against real state, real settings
// files in a private folder and the in-memory credential store.
#include <gtest/gtest.h>

#include "host/async.hpp"
#include "host/log.hpp"
#include "support/shell_fixture.hpp"
#include "src/app_state/app_state.hpp"
#include "support/commands/command_call.hpp"
#include "support/fake_app.hpp"

using namespace quillvane;
using host::Json;
using qvtest::contains;

namespace {

// ok tells whether the command resolved or was rejected. A resolved answer can still report
// failure through success false inside value.
struct Answer {
  bool ok = false;
  std::string payload;  // JSON text of the answer, or the rejection text
  Json value;
};

// Each test gets a FakeApp whose data folder is data_dir(), created in SetUp. The state stays
// unmanaged until start(), which WithoutManagedStateTheLockErrorIsAnswered relies on.
class ApiKeyCommands : public qvtest::ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    app = make_app(data_dir());
    std::filesystem::create_directories(app->dirs().data);
  }
  // Points both data and local_data at the given path, with the other folders under its parent.
  // This lets SaveFailuresAreAnsweredWithTheirTexts hand in a path below a plain file.
  static std::unique_ptr<qvtest::FakeApp> make_app(const std::filesystem::path& data) {
    auto dirs = qvtest::dirs_under(data.parent_path());
    dirs.data = dirs.local_data = data;
    return std::make_unique<qvtest::FakeApp>(host::AppContext{}, dirs);
  }
  // Preferences text, when given, is written before load_app_state reads the folder. Without it
  // the state loads defaults, which these tests expect to hold three client configurations.
  void start(std::optional<std::string> preferences = std::nullopt) {
    if (preferences) write("preferences.json", *preferences);
    state = load_app_state(app->dirs().data);
    app->state().manage(state);
  }
  // Runs the command as the page does, through the command table.
  Answer call(const std::string& name, Json args = Json::object()) {
    // Goes through call_command, so argument reading and rejection texts are the ones the page
    // meets. Every payload, resolved or rejected, is kept in answers for the leak checks.
    auto outcome = qvtest::call_command(name, std::move(args), app.get());
    Answer a{outcome.ok, outcome.ok ? outcome.value.dump() : outcome.error, outcome.value};
    answers.push_back(a.payload);
    return a;
  }
  Answer store_key(const std::string& provider, std::optional<std::string> model, const std::string& key,
                   std::optional<std::string> base = std::nullopt) {
    Json req = {{"provider", provider}, {"api_key", key}};
    if (model) req["model_name"] = *model;
    if (base) req["base_url"] = *base;
    return call("store_user_api_key", {{"request", req}});
  }
  // A live view into the managed state, so it shows each command's changes without reloading.
  const std::vector<ClientConfig>& configs() { return state->inner->preferences.client_configs; }
  std::string item(const std::vector<ClientConfig>& cs, std::size_t i) {
    // Reads the item for configuration i under kApiKeyService. Any status other than Found reads
    // as "<absent>", so a missing item and a failed lookup compare alike.
    auto found = store->get(kApiKeyService, api_key_account(cs, i));
    return found.status == host::SecretLookup::Status::Found ? found.value : "<absent>";
  }

  std::unique_ptr<qvtest::FakeApp> app;
  std::shared_ptr<AppState> state;
  std::vector<std::string> answers;
};

// Expected value of answers that resolve but report their outcome through success and message.
Json response(bool success, const std::string& message) { return Json{{"success", success}, {"message", message}}; }

}  // namespace

TEST_F(ApiKeyCommands, StoreAppendsANewConfigurationWithTheProviderDefaults) {
  start();
  // No model name is given, so no default configuration matches and a fourth one is appended with
  // the provider's defaults.
  auto a = store_key("OpenAI", std::nullopt, "sk-new-openai");
  ASSERT_TRUE(a.ok) << a.payload;
  EXPECT_EQ(a.payload, R"({"success":true,"message":"API key stored successfully for OpenAI"})");
  ASSERT_EQ(configs().size(), 4u);
  const auto& added = configs()[3];
  EXPECT_EQ(added.base_url, "https://api.openai.com/v1");
  EXPECT_FALSE(added.is_local);
  EXPECT_TRUE(added.enabled);
  EXPECT_FALSE(added.completion_model);
  EXPECT_EQ(added.api_key, "sk-new-openai");
  EXPECT_EQ(state->inner->unified_client.openai->base_url, "https://api.openai.com/v1");
  EXPECT_EQ(item(configs(), 3), "sk-new-openai");
  // The file holds a null api_key while memory and the keyring hold the key, so the key is saved
  // to the keyring only.
  EXPECT_TRUE(contains(file("preferences.json"), R"("base_url": "https://api.openai.com/v1",
      "api_key": null,)"));
  EXPECT_NE(file("system_prompts.json"), "<missing>");

  // The local provider's default base URL and is_local are applied to the new configuration.
  a = store_key("Ollama", std::nullopt, "ollama-key");
  ASSERT_TRUE(a.ok);
  EXPECT_EQ(configs().back().base_url, "http://localhost:11434");
  EXPECT_TRUE(configs().back().is_local);

  auto log = log_text();
  EXPECT_TRUE(contains(log, "[app_lib::commands::api_keys][INFO] Storing API key for provider: OpenAI, model: None\n"));
  EXPECT_TRUE(contains(log, "[app_lib::commands::api_keys][INFO] Successfully updated LLM client with new API key\n"));
}

TEST_F(ApiKeyCommands, StoreAgainReplacesTheMatchingConfigurationOnly) {
  start();
  // The custom base URL set by this first store must survive the second store, which names none.
  ASSERT_TRUE(store_key("OpenRouter", "anthropic/claude", "or-1", "https://custom.example/api").ok);
  ASSERT_TRUE(store_key("OpenRouter", "anthropic/claude", "or-2").ok);
  // Model names match case-sensitively, so this differently cased name appends a fifth
  // configuration. Its key is kept with its spaces.
  ASSERT_TRUE(store_key("OpenRouter", "Anthropic/Claude", "  or-3  ").ok);  // case differs: a new one
  ASSERT_EQ(configs().size(), 5u);
  EXPECT_EQ(configs()[3].api_key, "or-2");
  EXPECT_EQ(configs()[3].base_url, "https://custom.example/api");
  EXPECT_EQ(configs()[4].api_key, "  or-3  ");  // not trimmed
  EXPECT_EQ(item(configs(), 3), "or-2");
  // The default local server matches by its model name and gets enabled with a key.
  ASSERT_TRUE(store_key("Ollama", "llama2", "ol").ok);
  // The matching default configuration at index 0 takes the key, becomes enabled and keeps its own
  // base URL.
  EXPECT_EQ(configs()[0].api_key, "ol");
  EXPECT_TRUE(configs()[0].enabled);
  EXPECT_EQ(configs()[0].base_url, "http://localhost:11434/api");
  EXPECT_TRUE(contains(log_text(), "Storing API key for provider: OpenRouter, model: Some(\"anthropic/claude\")\n"));
}

TEST_F(ApiKeyCommands, BlankAndRefusedKeysChangeNothing) {
  start();
  auto before = state->inner->preferences;
  auto openai_before = state->inner->unified_client.openai->base_url;
  // Empty, ASCII whitespace, ideographic space and no-break space all count as blank. They resolve
  // with success false rather than being rejected.
  for (std::string blank : {"", "   ", "\t\n", "\u3000\u00a0 "}) {
    auto a = store_key("OpenAI", std::nullopt, blank);
    ASSERT_TRUE(a.ok);
    EXPECT_EQ(a.value, response(false, "API key cannot be empty"));
  }
  // With this model name the client rebuild fails, and the answer carries the rebuild error after
  // a fixed prefix.
  auto a = store_key("OpenAI", "deepseek-r1-distill-qwen-7b", "sk-refused\n");
  ASSERT_TRUE(a.ok);
  EXPECT_EQ(a.value["success"], false);
  EXPECT_TRUE(contains(a.value["message"].get<std::string>(), "Failed to update client: ")) << a.payload;
  // Nothing kept: a save now (or on close) cannot persist the refused key.
  EXPECT_EQ(state->inner->preferences, before);
  EXPECT_EQ(state->inner->unified_client.openai->base_url, openai_before);
  EXPECT_FALSE(std::filesystem::exists(data_dir() / "preferences.json"));
  // No file was ever written, and after this save no configuration has a keyring item.
  ASSERT_FALSE(save_app_state(*app));
  for (std::size_t i = 0; i < configs().size(); ++i) EXPECT_EQ(item(configs(), i), "<absent>");
  EXPECT_TRUE(contains(log_text(), "[app_lib::commands::api_keys][ERROR] Failed to recreate unified client: "));
}

TEST_F(ApiKeyCommands, DeleteRemovesTheKeyAndItsItemAndDisables) {
  start();
  ASSERT_TRUE(store_key("OpenAI", "gpt-4o", "sk-del").ok);
  // The delete command takes provider and modelName at the top level, while store nests them in
  // request.
  auto a = call("delete_user_api_key", {{"provider", "OpenAI"}, {"modelName", "gpt-4o"}});
  ASSERT_TRUE(a.ok) << a.payload;
  EXPECT_EQ(a.payload, R"({"success":true,"message":"API key deleted successfully for OpenAI"})");
  // The key is cleared and the configuration disabled, but the entry itself stays at index 3.
  EXPECT_FALSE(configs()[3].api_key);
  EXPECT_FALSE(configs()[3].enabled);
  EXPECT_EQ(item(configs(), 3), "<absent>");
  EXPECT_TRUE(contains(log_text(), "Deleting API key for provider: OpenAI, model: Some(\"gpt-4o\")\n"));

  auto info = call("get_api_key_info");
  ASSERT_TRUE(info.ok);
  // Three default entries plus the stored one; has_key is false after the delete.
  ASSERT_EQ(info.value.size(), 4u);
  EXPECT_EQ(info.value[3].dump(),
            R"({"provider":"OpenAI","model_name":"gpt-4o","has_key":false,"base_url":"https://api.openai.com/v1","enabled":false})");
  EXPECT_EQ(info.value[2].dump(),
            R"({"provider":"OpenRouter","model_name":null,"has_key":false,"base_url":"https://openrouter.ai/api","enabled":false})");

  // No match: still rebuilt, saved and answered as success; absent and null
  // model names read alike.
  std::filesystem::remove(data_dir() / "preferences.json");
  // An absent and a null modelName both match nothing here, yet each is answered as success.
  for (Json args : {Json{{"provider", "Ollama"}}, Json{{"provider", "Ollama"}, {"modelName", nullptr}}}) {
    a = call("delete_user_api_key", args);
    EXPECT_EQ(a.value, response(true, "API key deleted successfully for Ollama"));
  }
  EXPECT_TRUE(contains(log_text(), "Deleting API key for provider: Ollama, model: None\n"));
  // The file was removed just before, so its presence proves the state was saved even though
  // nothing matched.
  EXPECT_TRUE(std::filesystem::exists(data_dir() / "preferences.json"));
}

TEST_F(ApiKeyCommands, DeletingTheOnlyUsableKeyKeepsTheOldClients) {
  // A single enabled configuration holding the only key.
  start(R"({"completions":{"temperature":1,"client_type":"OpenAI"},
            "embedding":{"normalize":true,"cache_embeddings":true,"client_type":"OpenAI"},
            "client_configs":[{"client_type":"OpenAI","base_url":"https://a.example/v1","api_key":"sk-only","is_local":false,"enabled":true,"completion_model":"m"}]})");
  ASSERT_TRUE(state->inner->unified_client.openai);
  // After the delete no enabled configuration has a key, so the rebuild fails with a warning. The
  // answer is still success and the old client stays in place.
  auto a = call("delete_user_api_key", {{"provider", "OpenAI"}, {"modelName", "m"}});
  EXPECT_EQ(a.value, response(true, "API key deleted successfully for OpenAI"));
  EXPECT_TRUE(contains(log_text(), "[app_lib::commands::api_keys][WARN] No enabled clients after deletion: No enabled "
                                   "LLM client configurations with valid API keys\n"));
  ASSERT_TRUE(state->inner->unified_client.openai);
  EXPECT_EQ(state->inner->unified_client.openai->base_url, "https://a.example/v1");
  // The key from the old file is gone from the rewritten file too.
  EXPECT_FALSE(contains(file("preferences.json"), "sk-only"));
}

TEST_F(ApiKeyCommands, SaveFailuresAreAnsweredWithTheirTexts) {
  start();
  // A plain file named blocker makes any folder below it impossible to create.
  write("blocker", "x");
  // Same state, but an application whose data directory cannot be created.
  app = make_app(data_dir() / "blocker" / "data");
  app->state().manage(state);
  auto a = store_key("OpenAI", "gpt", "sk-save-fails");
  ASSERT_TRUE(a.ok);
  EXPECT_EQ(a.value["success"], false);
  auto message = a.value["message"].get<std::string>();
  EXPECT_TRUE(message.starts_with("Failed to save configuration: Failed to create app data directory: ")) << message;
  EXPECT_TRUE(contains(log_text(), "[app_lib::commands::api_keys][ERROR] Failed to save app state: Failed to create app "
                                   "data directory: "));
  // The change itself stays in memory for the next save.
  EXPECT_EQ(configs().back().api_key, "sk-save-fails");

  // The same save failure reaches delete as a rejection (ok false), not as a resolved success
  // false.
  a = call("delete_user_api_key", {{"provider", "OpenAI"}, {"modelName", "gpt"}});
  EXPECT_FALSE(a.ok);
  EXPECT_TRUE(a.payload.starts_with("Failed to save app state: Failed to create app data directory: ")) << a.payload;
}

namespace {
// A keyring that reads but refuses every change (locked, or its service gone).
class LockedKeyring : public host::CredentialStore {
 public:
  // Lookups return a default-built result; set and remove return an error text, so every change
  // fails.
  host::SecretLookup get(const std::string&, const std::string&) override { return {}; }
  std::optional<std::string> set(const std::string&, const std::string&, const std::string&) override {
    return std::string("Cannot create an item in a locked collection");
  }
  std::optional<std::string> remove(const std::string&, const std::string&) override {
    return std::string("Cannot create an item in a locked collection");
  }
};
}  // namespace

// A refusing keyring is named as the cause: the preferences themselves
// serialise fine, and a message about serialising sends the user the wrong way.
TEST_F(ApiKeyCommands, AKeyringRefusalIsAnsweredAsSuch) {
  start();
  // Replaces the credential store used by the commands from here on in this test.
  host::set_credential_store(std::make_shared<LockedKeyring>());
  auto a = store_key("OpenAI", "gpt", "sk-not-kept");
  ASSERT_TRUE(a.ok) << a.payload;
  EXPECT_EQ(a.value, response(false, "Failed to save configuration: Failed to save API keys to the keyring: Cannot "
                                     "create an item in a locked collection"));
  EXPECT_TRUE(contains(log_text(), "[app_lib::commands::api_keys][ERROR] Failed to save app state: Failed to save API "
                                   "keys to the keyring: "));
  a = call("delete_user_api_key", {{"provider", "OpenAI"}, {"modelName", "gpt"}});
  EXPECT_FALSE(a.ok);
  EXPECT_EQ(a.payload,
            "Failed to save app state: Failed to save API keys to the keyring: Cannot create an item in a locked "
            "collection");
  // Neither any answer nor the log may echo the key the keyring refused.
  for (const auto& answer : answers) EXPECT_FALSE(contains(answer, "sk-not-kept")) << answer;
  EXPECT_FALSE(contains(log_text(), "sk-not-kept"));
}

TEST_F(ApiKeyCommands, ArgumentsAreReadBeforeAnythingRuns) {
  start();
  struct Case {
    std::string command;
    Json args;
    std::string rejection;
  } cases[] = {
      {"store_user_api_key", Json::object(),
       "invalid args `request` for command `store_user_api_key`: command store_user_api_key missing required key "
       "request"},
      {"store_user_api_key", {{"request", {{"provider", "openai"}, {"api_key", "sk-x"}}}},
       "invalid args `request` for command `store_user_api_key`: unknown variant, expected one of `Ollama`, "
       "`OpenRouter`, `OpenAI`"},
      {"store_user_api_key", {{"request", {{"provider", "OpenAI"}}}},
       "invalid args `request` for command `store_user_api_key`: missing field `api_key`"},
      {"store_user_api_key", {{"request", {{"provider", "OpenAI"}, {"api_key", 5}}}},
       "invalid args `request` for command `store_user_api_key`: invalid type: integer `5`, expected a string"},
      {"store_user_api_key", {{"request", "sk-in-the-wrong-place"}},
       "invalid args `request` for command `store_user_api_key`: invalid type: string, expected struct "
       "StoreApiKeyRequest"},
      {"delete_user_api_key", Json::object(),
       "invalid args `provider` for command `delete_user_api_key`: command delete_user_api_key missing required key "
       "provider"},
      // A key pasted into the provider field must not come back: the text
      // names the field, not the value, in every form a provider may take.
      {"store_user_api_key", {{"request", {{"provider", "sk-pasted-0123"}, {"api_key", "sk-x"}}}},
       "invalid args `request` for command `store_user_api_key`: unknown variant, expected one of `Ollama`, "
       "`OpenRouter`, `OpenAI`"},
      {"store_user_api_key", {{"request", {{"provider", {{"sk-pasted-0123", nullptr}}}, {"api_key", "sk-x"}}}},
       "invalid args `request` for command `store_user_api_key`: unknown variant, expected one of `Ollama`, "
       "`OpenRouter`, `OpenAI`"},
      {"store_user_api_key", {{"request", Json::array({"sk-pasted-0123", nullptr, "sk-x", nullptr})}},
       "invalid args `request` for command `store_user_api_key`: unknown variant, expected one of `Ollama`, "
       "`OpenRouter`, `OpenAI`"},
      {"delete_user_api_key", {{"provider", "sk-pasted-0123"}},
       "invalid args `provider` for command `delete_user_api_key`: unknown variant, expected one of `Ollama`, "
       "`OpenRouter`, `OpenAI`"},
      {"delete_user_api_key", {{"provider", {{"sk-pasted-0123", nullptr}}}},
       "invalid args `provider` for command `delete_user_api_key`: unknown variant, expected one of `Ollama`, "
       "`OpenRouter`, `OpenAI`"},
      {"delete_user_api_key", {{"provider", 7}},
       "invalid args `provider` for command `delete_user_api_key`: invalid type: integer `7`, expected enum ClientType"},
      {"delete_user_api_key", {{"provider", "OpenAI"}, {"modelName", 1}},
       "invalid args `modelName` for command `delete_user_api_key`: invalid type: integer `1`, expected a string"},
  };
  // Each malformed call must be rejected with the host's text, naming the field and never the
  // value.
  for (const auto& c : cases) {
    auto a = call(c.command, c.args);
    EXPECT_FALSE(a.ok);
    EXPECT_EQ(a.payload, c.rejection);
  }
  // The handlers log "API key for provider" on entry, so its absence shows no handler ran.
  EXPECT_FALSE(contains(log_text(), "API key for provider")) << "a handler ran";
  EXPECT_FALSE(contains(log_text(), "sk-pasted")) << "a refused provider reached the log";
  // No handler ran, so nothing was saved.
  EXPECT_FALSE(std::filesystem::exists(data_dir() / "preferences.json"));

  // The record may also come as an array of its four values.
  auto a = call("store_user_api_key", {{"request", Json::array({"OpenRouter", nullptr, "or-key", nullptr})}});
  // Positionally the array is provider, model_name, api_key, base_url, so "or-key" is the key and
  // the model name is null.
  EXPECT_EQ(a.value, response(true, "API key stored successfully for OpenRouter"));
  // The default OpenRouter configuration names no model, so it matches.
  ASSERT_EQ(configs().size(), 3u);
  EXPECT_EQ(configs()[2].api_key, "or-key");
  EXPECT_TRUE(configs()[2].enabled);
  EXPECT_EQ(configs()[2].base_url, "https://openrouter.ai/api");
  // The rebuilt client's base URL is the stored one with "/v1" appended.
  EXPECT_EQ(state->inner->unified_client.openrouter->base_url, "https://openrouter.ai/api/v1");
}

TEST_F(ApiKeyCommands, SystemPromptsAreAnsweredInOrderWithTheirKeyOrder) {
  start();
  auto a = call("get_system_prompts");
  ASSERT_TRUE(a.ok);
  // Three prompts, answered in their stored order with their fields in a fixed key order.
  ASSERT_EQ(a.value.size(), 3u);
  EXPECT_EQ(a.value[0].dump(),
            R"({"id":"default","name":"General Assistant","prompt":"You are a helpful assistant.","description":"A general purpose helpful AI assistant"})");
  EXPECT_EQ(a.value[2]["id"], "creative");
}

TEST_F(ApiKeyCommands, WithoutManagedStateTheLockErrorIsAnswered) {
  // start() is never called, so no state is managed and each command fails while locking it.
  for (const char* name : {"get_api_key_info", "get_system_prompts"}) {
    auto a = call(name);
    EXPECT_FALSE(a.ok);
    EXPECT_TRUE(a.payload.starts_with("Failed to lock app state: ")) << a.payload;
  }
}

TEST_F(ApiKeyCommands, NoKeyEverReachesALogStdoutAFileOrAnAnswer) {
  const std::string key = "sk-VERY-SECRET-0123456789";
  // Capture starts before start() so output from loading and every command lands in out.
  testing::internal::CaptureStdout();
  // The loaded file carries a key of its own, derived from key, that must not leak either.
  start(R"({"completions":{"temperature":1,"client_type":"OpenAI"},
            "embedding":{"normalize":true,"cache_embeddings":true,"client_type":"OpenAI"},
            "client_configs":[{"client_type":"OpenAI","base_url":"https://a.example/v1","api_key":")" +
        key + R"(-legacy","is_local":false,"enabled":true}]})");
  // A model name crafted to forge a record must stay inside its own line.
  const std::string forged = "m\n[2026-01-01][00:00:00][app_lib][ERROR] forged";
  // Storing twice with the same model name goes once through the append path and once through the
  // replace path.
  store_key("OpenAI", forged, key);
  store_key("OpenAI", forged, key + "-2");
  // A trailing CR LF makes this key go down a different path from the others.
  store_key("OpenRouter", "x", key + "\r\n");
  store_key("OpenAI", std::nullopt, "   ");
  call("get_api_key_info");
  call("delete_user_api_key", {{"provider", "OpenAI"}, {"modelName", forged}});
  // An unknown provider and a wrongly typed base_url are refused while the arguments are read,
  // with the key still in the request.
  call("store_user_api_key", {{"request", {{"provider", "Nope"}, {"api_key", key}}}});
  call("store_user_api_key", {{"request", {{"provider", "OpenAI"}, {"api_key", key}, {"base_url", 1}}}});
  // Saving on close writes the files once more after every change.
  save_state_on_close(*app);
  // Flushed so the log file read below holds every record.
  host::log::flush();
  std::string out = testing::internal::GetCapturedStdout();

  auto log = log_text();
  // The newline in the model name is written escaped, so the whole name stays on one log line.
  EXPECT_TRUE(contains(log, "model: Some(\"m\\n[2026-01-01][00:00:00][app_lib][ERROR] forged\")")) << log;
  EXPECT_FALSE(contains(log, "\n[2026-01-01]"));
  std::vector<std::pair<std::string, std::string>> places = {
      {"log file", log}, {"stdout", out}, {"preferences.json", file("preferences.json")},
      {"system_prompts.json", file("system_prompts.json")}};
  for (const auto& a : answers) places.emplace_back("answer", a);
  // Checks every place, including every answer kept by call, for any part of the key.
  for (const auto& [where, text] : places) EXPECT_FALSE(contains(text, "sk-VERY-SECRET")) << where << ": " << text;
  // Guards against a capture that caught nothing, which would make the stdout check pass
  // trivially.
  EXPECT_TRUE(contains(out, "Storing API key for provider")) << "stdout was not captured";
  EXPECT_TRUE(contains(file("preferences.json"), "\"api_key\": null"));
}
