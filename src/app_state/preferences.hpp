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

namespace quillvane {

enum class ClientType { Ollama, OpenRouter, OpenAI };

std::string_view to_string(ClientType type);
// Reads "Ollama" / "OpenRouter" / "OpenAI", or an object whose only key is
// one of them with a null value; anything else fails with a ReadError.
ClientType read_client_type(const settings::JsonNode& node);

struct ModelInfo {
  std::string id;
  bool operator==(const ModelInfo&) const = default;
};

struct ClientConfig {
  ClientType client_type = ClientType::Ollama;
  std::string base_url;
  std::optional<std::string> api_key;  // in memory only; written as null
  bool is_local = false;
  bool enabled = false;
  std::optional<std::string> completion_model;
  std::optional<std::string> embedding_model;
  std::vector<ModelInfo> available_models;
  // The credential store could not be asked for this configuration's key at
  // start-up. Its item may still hold the key, so a save must not remove it.
  bool key_unreadable = false;

  bool operator==(const ClientConfig&) const = default;
};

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
