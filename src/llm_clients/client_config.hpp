// One configured provider: which kind it is, where it listens, its models and
// (in memory only) its key. The settings files read and write these records;
// the provider clients are built from them.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillvane {

enum class ClientType { Ollama, OpenRouter, OpenAI };

std::string_view to_string(ClientType type);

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

}  // namespace quillvane
