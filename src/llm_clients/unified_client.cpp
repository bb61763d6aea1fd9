#include "src/llm_clients/unified_client.hpp"

#include "src/llm_clients/endpoints.hpp"

namespace quillvane {

namespace {

// A header value may hold visible characters, blanks, tabs and bytes above
// 0x7F; any other control character (a line break above all) could split the
// request, so such a key is refused rather than sent.
bool valid_header_value(const std::string& value) {
  for (unsigned char c : value)
    if ((c < 0x20 && c != '\t') || c == 0x7F) return false;
  return true;
}

ProviderClient bearer_client(std::string base_url, const ClientConfig& config) {
  auto http = std::make_shared<HttpClient>();
  http->default_headers.emplace_back("Authorization", "Bearer " + config.api_key.value_or(""));
  return ProviderClient{std::move(base_url), std::move(http)};
}

}  // namespace

std::vector<ClientConfig> usable_client_configs(const std::vector<ClientConfig>& configs) {
  std::vector<ClientConfig> out;
  for (const auto& c : configs)
    if (c.enabled && (c.api_key.has_value() || c.is_local)) out.push_back(c);
  return out;
}

ClientBuild build_unified_client(const std::vector<ClientConfig>& configs) {
  auto usable = usable_client_configs(configs);
  if (usable.empty()) return std::string(kNoUsableClients);
  return build_provider_clients(usable);
}

ClientBuild build_provider_clients(const std::vector<ClientConfig>& configs) {
  UnifiedClient built;
  for (const auto& c : configs) {
    // Ollama's client carries no key, so only the bearer kinds can refuse one.
    if (c.client_type != ClientType::Ollama && c.api_key && !valid_header_value(*c.api_key))
      return std::string("failed to build the ") + std::string(to_string(c.client_type)) +
             " client: the API key is not a valid HTTP header value (it holds a control character)";
    switch (c.client_type) {
      case ClientType::OpenAI: built.openai = bearer_client(c.base_url, c); break;
      case ClientType::Ollama: built.ollama = ProviderClient{c.base_url, std::make_shared<HttpClient>()}; break;
      case ClientType::OpenRouter: built.openrouter = bearer_client(std::string(endpoints::openrouter_api), c); break;
    }
  }
  return built;
}

}  // namespace quillvane
