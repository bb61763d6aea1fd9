/*
 * Gives each provider kind its display name; a value outside the enumerators falls back to
 * "OpenAI".
 */
#include "src/llm_clients/client_config.hpp"

namespace quillvane {

std::string_view to_string(ClientType type) {
  switch (type) {
    case ClientType::Ollama: return "Ollama";
    case ClientType::OpenRouter: return "OpenRouter";
    case ClientType::OpenAI: return "OpenAI";
  }
  return "OpenAI";
}

}  // namespace quillvane
