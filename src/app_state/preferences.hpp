// The AI preferences and system prompts: the records of "preferences.json"
// and "system_prompts.json", their built-in defaults, reader and writer.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/json.hpp"
#include "src/app_state/json_reader.hpp"
#include "src/llm_clients/client_config.hpp"

namespace quillvane {

// Reads "Ollama" / "OpenRouter" / "OpenAI", or an object whose only key is
// one of them with a null value; anything else fails with a ReadError.
ClientType read_client_type(const settings::JsonNode& node);

struct CompletionsPreferences {
  double temperature = 0.7;
  std::optional<std::uint64_t> max_tokens;
  std::optional<double> top_p;
  std::optional<std::uint64_t> top_k;
  std::optional<double> frequency_penalty;
  std::optional<double> presence_penalty;
  std::optional<std::string> default_system_prompt_id;
  ClientType client_type = ClientType::OpenAI;

  bool operator==(const CompletionsPreferences&) const = default;
};

struct EmbeddingPreferences {
  std::optional<std::uint64_t> dimension;
  bool normalize = true;
  bool cache_embeddings = true;
  // A file-system path; kept as the bytes it was given, which need not be UTF-8.
  std::optional<std::string> cache_directory;
  ClientType client_type = ClientType::OpenAI;

  bool operator==(const EmbeddingPreferences&) const = default;
};

struct AIPreferences {
  CompletionsPreferences completions;
  EmbeddingPreferences embedding;
  std::vector<ClientConfig> client_configs;

  bool operator==(const AIPreferences&) const = default;
};

struct SystemPromptTemplate {
  std::string id;
  std::string name;
  std::string prompt;
  std::string description;

  bool operator==(const SystemPromptTemplate&) const = default;
};

AIPreferences default_preferences();
std::vector<SystemPromptTemplate> default_system_prompts();
// Built in memory when no saved configuration is usable; never saved.
ClientConfig fallback_client_config();

// Readers: the whole text must be one value of the record (see json_reader.hpp
// for the rules); any fault throws settings::ReadError with its description.
AIPreferences parse_preferences(std::string_view text);
std::vector<SystemPromptTemplate> parse_system_prompts(std::string_view text);
ClientConfig read_client_config(const settings::JsonNode& node);
SystemPromptTemplate read_system_prompt(const settings::JsonNode& node);

// Writers: two-space pretty print, "api_key" always null, "available_models"
// left out when empty. Throw std::runtime_error with the cause on failure.
std::string serialize_preferences(const AIPreferences& prefs);
std::string serialize_system_prompts(const std::vector<SystemPromptTemplate>& prompts);

host::Json to_json(const SystemPromptTemplate& prompt);

}  // namespace quillvane
