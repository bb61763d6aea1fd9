// The exact bytes the program writes for its settings files when none exist
// yet: the unit tests of the writer and the end-to-end start-up test both
// compare against them.
#pragma once

namespace qvtest {

// Compared byte for byte, so the two-space indentation, key order, explicit nulls and the missing
// trailing newline are all part of what is expected. Of the three client configurations only the
// OpenAI-type one at localhost:1234 is enabled, and every api_key is null.
inline constexpr const char* kDefaultPreferences = R"({
  "completions": {
    "temperature": 0.7,
    "max_tokens": 2048,
    "top_p": 0.95,
    "top_k": null,
    "frequency_penalty": null,
    "presence_penalty": null,
    "default_system_prompt_id": "default",
    "client_type": "OpenAI"
  },
  "embedding": {
    "dimension": null,
    "normalize": true,
    "cache_embeddings": true,
    "cache_directory": null,
    "client_type": "OpenAI"
  },
  "client_configs": [
    {
      "client_type": "Ollama",
      "base_url": "http://localhost:11434/api",
      "api_key": null,
      "is_local": true,
      "enabled": false,
      "completion_model": "llama2",
      "embedding_model": "llama2"
    },
    {
      "client_type": "OpenAI",
      "base_url": "http://localhost:1234/v1",
      "api_key": null,
      "is_local": true,
      "enabled": true,
      "completion_model": "deepseek-r1-distill-qwen-7b",
      "embedding_model": "text-embedding-ada-002"
    },
    {
      "client_type": "OpenRouter",
      "base_url": "https://openrouter.ai/api",
      "api_key": null,
      "is_local": false,
      "enabled": false,
      "completion_model": null,
      "embedding_model": null
    }
  ]
})";

// The same byte-for-byte rule applies. The "default" id here is the one the preferences'
// default_system_prompt_id refers to.
inline constexpr const char* kDefaultPrompts = R"([
  {
    "id": "default",
    "name": "General Assistant",
    "prompt": "You are a helpful assistant.",
    "description": "A general purpose helpful AI assistant"
  },
  {
    "id": "code",
    "name": "Code Assistant",
    "prompt": "You are a helpful coding assistant. Provide clear, efficient, and well-documented code examples. Explain your code when appropriate.",
    "description": "An assistant focused on helping with programming and code"
  },
  {
    "id": "creative",
    "name": "Creative Writing Assistant",
    "prompt": "You are a creative writing assistant. Help with storytelling, character development, dialogue, and other creative writing tasks.",
    "description": "An assistant for creative writing and storytelling"
  }
])";

}  // namespace qvtest
