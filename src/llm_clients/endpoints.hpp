// Provider addresses the program is built with.
#pragma once
#include <string_view>

namespace quillvane::endpoints {

// A local Ollama server, and its API below "/api".
inline constexpr std::string_view ollama_local = "http://localhost:11434";
inline constexpr std::string_view ollama_local_api = "http://localhost:11434/api";
// An OpenAI-compatible server on this machine (LM Studio's default port).
inline constexpr std::string_view openai_compatible_local = "http://localhost:1234/v1";
inline constexpr std::string_view openai_api = "https://api.openai.com/v1";
// The preferences name OpenRouter's "/api"; its clients always talk to "/api/v1".
inline constexpr std::string_view openrouter_preferences = "https://openrouter.ai/api";
inline constexpr std::string_view openrouter_api = "https://openrouter.ai/api/v1";

}  // namespace quillvane::endpoints
