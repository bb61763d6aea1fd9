// The prepared provider clients: one optional client per provider kind, built
// from the usable client configurations. Nothing sends a request through them
// yet; they are built, kept and replaced.
#pragma once
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "src/llm_clients/client_config.hpp"

namespace quillvane {

// What every request of one provider client would carry.
struct HttpClient {
  std::vector<std::pair<std::string, std::string>> default_headers;
};

struct ProviderClient {
  std::string base_url;
  std::shared_ptr<const HttpClient> http;
};

struct UnifiedClient {
  std::optional<ProviderClient> openai;
  std::optional<ProviderClient> ollama;
  std::optional<ProviderClient> openrouter;
};

// A build either answers the clients or an error text (never holding a key).
using ClientBuild = std::variant<UnifiedClient, std::string>;

inline constexpr const char* kNoUsableClients = "No enabled LLM client configurations with valid API keys";

// Enabled configurations that have a key (empty included) or are local, in order.
std::vector<ClientConfig> usable_client_configs(const std::vector<ClientConfig>& configs);

// The clients of the usable configurations (the last of each kind wins), or
// kNoUsableClients when none is usable.
ClientBuild build_unified_client(const std::vector<ClientConfig>& configs);

// The clients of every configuration given, without the usability test. Fails
// as a whole (nothing half-built) when a key cannot be an HTTP header value.
ClientBuild build_provider_clients(const std::vector<ClientConfig>& configs);

}  // namespace quillvane
