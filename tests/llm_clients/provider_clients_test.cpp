// Building the provider clients from the client configurations.
#include <gtest/gtest.h>

#include "src/app_state/preferences.hpp"
#include "src/llm_clients/unified_client.hpp"

using namespace quillvane;

namespace {

// Builds a ClientConfig from the five fields these rules depend on. Every other field keeps the
// ClientConfig default.
ClientConfig cfg(ClientType type, std::string base, std::optional<std::string> key, bool local, bool enabled) {
  ClientConfig c;
  c.client_type = type;
  c.base_url = std::move(base);
  c.api_key = std::move(key);
  c.is_local = local;
  c.enabled = enabled;
  return c;
}

// What a built provider client shows these tests: its base URL and its Authorization header value.
// A nullopt header and a header holding "Bearer " are different outcomes.
struct Slot {
  std::string base_url;
  std::optional<std::string> authorization;  // nullopt: no header at all
};

// Turns a built client into a Slot, or nullopt when that kind was not built. It scans every
// default header, so if several are named "Authorization", the last one is kept.
std::optional<Slot> slot_of(const std::optional<ProviderClient>& client) {
  if (!client) return std::nullopt;
  Slot s{client->base_url, std::nullopt};
  EXPECT_TRUE(client->http);
  for (const auto& [name, value] : client->http->default_headers)
    if (name == "Authorization") s.authorization = value;
  return s;
}

// Presence is compared first with ASSERT and the function stops there. A slot that is missing or
// unexpected is then reported once, not as field mismatches. `which` names the slot in each
// failure message.
void expect_slot(const std::optional<ProviderClient>& client, const std::optional<Slot>& want, const char* which) {
  auto got = slot_of(client);
  ASSERT_EQ(got.has_value(), want.has_value()) << which;
  if (!want) return;
  EXPECT_EQ(got->base_url, want->base_url) << which;
  EXPECT_EQ(got->authorization, want->authorization) << which;
}

}  // namespace

TEST(ProviderClients, BuildRules) {
  using T = ClientType;
  // A case expects one of two things. Either the build is refused with a message that contains
  // `error`, or it succeeds and each of the three slots matches (nullopt meaning "not built").
  // Trailing fields a case leaves out are empty.
  struct Case {
    std::string name;
    std::vector<ClientConfig> configs;
    std::optional<std::string> error;  // substring of the refusal
    std::optional<Slot> openai, ollama, openrouter;
  };
  // Usability is "enabled and (a key or local)", and the last usable configuration of a kind wins.
  // In "last usable of a kind wins", first and second are usable and third is disabled, so
  // second's URL and "Bearer k2" are expected. Keys are checked only on usable configurations: the
  // final case pairs a disabled bad key with a working Ollama entry and still builds.
  std::vector<Case> cases = {
      {"defaults: only the local OpenAI-compatible server", default_preferences().client_configs, std::nullopt,
       Slot{"http://localhost:1234/v1", "Bearer "}, std::nullopt, std::nullopt},
      {"disabled with a key is ignored", {cfg(T::OpenAI, "https://a", "sk-1", false, false)},
       "No enabled LLM client configurations with valid API keys"},
      {"enabled remote without a key is ignored", {cfg(T::OpenRouter, "https://a", std::nullopt, false, true)},
       "No enabled LLM client configurations with valid API keys"},
      {"empty list", {}, "No enabled LLM client configurations with valid API keys"},
      {"an empty key counts as a key", {cfg(T::OpenAI, "https://a", "", false, true)}, std::nullopt,
       Slot{"https://a", "Bearer "}},
      {"last usable of a kind wins",
       {cfg(T::OpenAI, "https://first", "k1", false, true), cfg(T::OpenAI, "https://second", "k2", false, true),
        cfg(T::OpenAI, "https://third-disabled", "k3", false, false)},
       std::nullopt, Slot{"https://second", "Bearer k2"}},
      {"OpenRouter always gets its fixed base",
       {cfg(T::OpenRouter, "https://elsewhere.example/api", "or-key", false, true)}, std::nullopt, std::nullopt,
       std::nullopt, Slot{"https://openrouter.ai/api/v1", "Bearer or-key"}},
      {"local OpenRouter without a key gets an empty bearer",
       {cfg(T::OpenRouter, "x", std::nullopt, true, true)}, std::nullopt, std::nullopt, std::nullopt,
       Slot{"https://openrouter.ai/api/v1", "Bearer "}},
      {"Ollama carries no header", {cfg(T::Ollama, "http://localhost:11434/api", "ignored", true, true)},
       std::nullopt, std::nullopt, Slot{"http://localhost:11434/api", std::nullopt}},
      {"all three kinds",
       {cfg(T::Ollama, "http://o", std::nullopt, true, true), cfg(T::OpenAI, "http://a", "ka", false, true),
        cfg(T::OpenRouter, "http://r", "kr", false, true)},
       std::nullopt, Slot{"http://a", "Bearer ka"}, Slot{"http://o", std::nullopt},
       Slot{"https://openrouter.ai/api/v1", "Bearer kr"}},
      {"tab and bytes above 0x7F are valid header text", {cfg(T::OpenAI, "u", "a\tb\xc3\xa9", false, true)},
       std::nullopt, Slot{"u", "Bearer a\tb\xc3\xa9"}},
      {"key ending in a line break is refused", {cfg(T::OpenAI, "u", "sk-abc\n", false, true)},
       "not a valid HTTP header value"},
      {"carriage return refused", {cfg(T::OpenRouter, "u", "sk\rX-Injected: 1", false, true)},
       "not a valid HTTP header value"},
      {"NUL refused", {cfg(T::OpenAI, "u", std::string("a\0b", 3), false, true)}, "not a valid HTTP header value"},
      {"DEL refused", {cfg(T::OpenAI, "u", "a\x7f", false, true)}, "not a valid HTTP header value"},
      {"a refused key fails the whole build, not just its slot",
       {cfg(T::Ollama, "http://o", std::nullopt, true, true), cfg(T::OpenAI, "u", "bad\n", false, true)},
       "not a valid HTTP header value"},
      {"a refused key in an unusable configuration does not matter",
       {cfg(T::OpenAI, "u", "bad\n", false, false), cfg(T::Ollama, "http://o", std::nullopt, true, true)},
       std::nullopt, std::nullopt, Slot{"http://o", std::nullopt}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A copy is kept to check that building leaves the caller's configurations unchanged.
    auto before = c.configs;
    auto built = build_unified_client(c.configs);
    EXPECT_EQ(c.configs, before);
    if (c.error) {
      ASSERT_TRUE(std::holds_alternative<std::string>(built));
      const auto& error = std::get<std::string>(built);
      EXPECT_NE(error.find(*c.error), std::string::npos) << error;
      // The refused keys in these cases start with "sk-" or "bad". A refusal must contain neither,
      // so a key is never echoed into the error text.
      EXPECT_EQ(error.find("sk-"), std::string::npos) << error;
      EXPECT_EQ(error.find("bad"), std::string::npos) << error;
      continue;
    }
    // When the build is unexpectedly refused, the refusal text is printed with the failure.
    ASSERT_TRUE(std::holds_alternative<UnifiedClient>(built)) << std::get<std::string>(built);
    const auto& uc = std::get<UnifiedClient>(built);
    expect_slot(uc.openai, c.openai, "openai");
    expect_slot(uc.ollama, c.ollama, "ollama");
    expect_slot(uc.openrouter, c.openrouter, "openrouter");
  }
}

TEST(ProviderClients, FallbackBuildsWithoutTheUsabilityTest) {
  auto disabled = fallback_client_config();
  disabled.enabled = false;
  auto built = build_provider_clients({disabled});
  ASSERT_TRUE(std::holds_alternative<UnifiedClient>(built));
  auto slot = slot_of(std::get<UnifiedClient>(built).ollama);
  ASSERT_TRUE(slot);
  EXPECT_EQ(slot->base_url, "http://localhost:11434");
  EXPECT_EQ(usable_client_configs({disabled}).size(), 0u);
}
