/*
 * Reads and writes the AI preference records and the system prompt list as JSON text. Text is
 * parsed by settings::parse_with_positions into a JsonNode tree, and each record's reader opens
 * its node with a RecordReader, pulls the fields and reports a fault at the offending node through
 * fail_at. Writing builds host::Json objects field by field, then pretty-prints them strictly and
 * turns library exceptions into std::runtime_error. The default builders give the built-in
 * records, and fallback_client_config gives a single client config built in memory.
 */
#include "host/utf8.hpp"
#include "src/app_state/preferences.hpp"

#include <fmt/format.h>

#include <stdexcept>

#include "src/llm_clients/endpoints.hpp"

namespace quillvane {

using settings::fail_at;
using settings::JsonNode;
using settings::RecordReader;

namespace {

// Drops the first and last character of settings::debug_quoted's result but keeps its escaping, so
// the name sits directly inside the backticks of the error message.
std::string variant_text(std::string_view name) {
  std::string q = settings::debug_quoted(name);
  return q.substr(1, q.size() - 2);
}

// Matching is exact and case-sensitive: "openai" or "OpenAI " gives nullopt, and the caller then
// reports an unknown variant.
std::optional<ClientType> client_type_named(std::string_view name) {
  if (name == "Ollama") return ClientType::Ollama;
  if (name == "OpenRouter") return ClientType::OpenRouter;
  if (name == "OpenAI") return ClientType::OpenAI;
  return std::nullopt;
}

[[noreturn]] void unknown_variant(const JsonNode& node, std::string_view name) {
  fail_at(node, fmt::format("unknown variant `{}`, expected one of `Ollama`, `OpenRouter`, `OpenAI`",
                            variant_text(name)));
}

// A null node pointer, which is what r.field(name, false) gives when it has no node, becomes
// nullopt. Otherwise read's result is wrapped, and any error from read passes through.
template <class T, class F>
std::optional<T> optional_of(const JsonNode* node, F read) {
  if (!node) return std::nullopt;
  return read(*node);
}

ModelInfo read_model_info(const JsonNode& node) {
  RecordReader r(node, "ModelInfo", 1, 1);
  return ModelInfo{settings::read_text(*r.field("id", true))};
}

// Anything but a JSON array is rejected at the node's position. An empty array gives an empty
// list, and one bad element stops the whole read.
std::vector<ModelInfo> read_model_list(const JsonNode& node) {
  if (node.kind != JsonNode::Kind::Array)
    fail_at(node, fmt::format("invalid type: {}, expected a sequence", settings::describe(node)));
  std::vector<ModelInfo> out;
  for (const auto& item : node.items) out.push_back(read_model_info(item));
  return out;
}

// Both counts given to RecordReader equal the eight fields read here. Only temperature and
// client_type are required; each other field becomes nullopt when the reader gives no node for it.
CompletionsPreferences read_completions(const JsonNode& node) {
  RecordReader r(node, "CompletionsPreferences", 8, 8);
  CompletionsPreferences c;
  c.temperature = settings::read_f64(*r.field("temperature", true));
  c.max_tokens = optional_of<std::uint64_t>(r.field("max_tokens", false), settings::read_u64);
  c.top_p = optional_of<double>(r.field("top_p", false), settings::read_f64);
  c.top_k = optional_of<std::uint64_t>(r.field("top_k", false), settings::read_u64);
  c.frequency_penalty = optional_of<double>(r.field("frequency_penalty", false), settings::read_f64);
  c.presence_penalty = optional_of<double>(r.field("presence_penalty", false), settings::read_f64);
  c.default_system_prompt_id = optional_of<std::string>(r.field("default_system_prompt_id", false), settings::read_text);
  c.client_type = read_client_type(*r.field("client_type", true));
  return c;
}

// Five fields: dimension and cache_directory are optional, while normalize, cache_embeddings and
// client_type are required.
EmbeddingPreferences read_embedding(const JsonNode& node) {
  RecordReader r(node, "EmbeddingPreferences", 5, 5);
  EmbeddingPreferences e;
  e.dimension = optional_of<std::uint64_t>(r.field("dimension", false), settings::read_u64);
  e.normalize = settings::read_bool(*r.field("normalize", true));
  e.cache_embeddings = settings::read_bool(*r.field("cache_embeddings", true));
  e.cache_directory = optional_of<std::string>(r.field("cache_directory", false), settings::read_text);
  e.client_type = read_client_type(*r.field("client_type", true));
  return e;
}

// Top-level record: both sections are required and client_configs must be an array. Each element
// goes through read_client_config, so one bad entry fails the whole file.
AIPreferences read_preferences(const JsonNode& node) {
  RecordReader r(node, "AIPreferences", 3, 3);
  AIPreferences p;
  p.completions = read_completions(*r.field("completions", true));
  p.embedding = read_embedding(*r.field("embedding", true));
  const JsonNode& configs = *r.field("client_configs", true);
  if (configs.kind != JsonNode::Kind::Array)
    fail_at(configs, fmt::format("invalid type: {}, expected a sequence", settings::describe(configs)));
  for (const auto& item : configs.items) p.client_configs.push_back(read_client_config(item));
  return p;
}

// One overload per optional type that is written. An absent value becomes JSON null rather than a
// missing key, so every key appears in the output.
host::Json optional_json(const std::optional<std::string>& v) { return v ? host::Json(*v) : host::Json(nullptr); }
host::Json optional_json(const std::optional<std::uint64_t>& v) { return v ? host::Json(*v) : host::Json(nullptr); }
host::Json optional_json(const std::optional<double>& v) { return v ? host::Json(*v) : host::Json(nullptr); }

// api_key is written as null whatever the config holds, so reading the file back gives nullopt for
// it. available_models is left out when empty, and read_client_config then leaves the list empty,
// so that case reads back unchanged.
host::Json to_json(const ClientConfig& c) {
  host::Json j = host::Json::object();
  j["client_type"] = to_string(c.client_type);
  j["base_url"] = c.base_url;
  j["api_key"] = nullptr;  // the key lives in the credential store
  j["is_local"] = c.is_local;
  j["enabled"] = c.enabled;
  j["completion_model"] = optional_json(c.completion_model);
  j["embedding_model"] = optional_json(c.embedding_model);
  if (!c.available_models.empty()) {
    host::Json models = host::Json::array();
    for (const auto& m : c.available_models) models.push_back(host::Json{{"id", m.id}});
    j["available_models"] = std::move(models);
  }
  return j;
}

// Two blanks per level; strict so that text that is not
// UTF-8 fails the write instead of being altered.
std::string pretty(const host::Json& j) { return j.dump(2, ' ', false, host::Json::error_handler_t::strict); }

}  // namespace

// Accepts two forms: the bare string "OpenAI", or an object with exactly one member such as
// {"OpenAI": null}. An unknown name fails through unknown_variant in either form. A known name
// with a non-null value, e.g. {"Ollama": 1}, fails at the value's position, and objects with zero
// or several members reach the final type error.
ClientType read_client_type(const JsonNode& node) {
  if (node.kind == JsonNode::Kind::String) {
    if (auto t = client_type_named(node.text)) return *t;
    unknown_variant(node, node.text);
  }
  if (node.kind == JsonNode::Kind::Object && node.members.size() == 1) {
    const auto& [name, value] = node.members.front();
    auto t = client_type_named(name);
    if (!t) unknown_variant(node, name);
    if (value.kind != JsonNode::Kind::Null)
      fail_at(value, fmt::format("invalid type: {}, expected unit variant", settings::describe(value)));
    return *t;
  }
  fail_at(node, fmt::format("invalid type: {}, expected enum ClientType", settings::describe(node)));
}

ClientConfig read_client_config(const JsonNode& node) {
  // "available_models" may be left out of the array form.
  RecordReader r(node, "ClientConfig", 8, 7);
  ClientConfig c;
  c.client_type = read_client_type(*r.field("client_type", true));
  c.base_url = settings::read_text(*r.field("base_url", true));
  c.api_key = optional_of<std::string>(r.field("api_key", false), settings::read_text);
  c.is_local = settings::read_bool(*r.field("is_local", true));
  c.enabled = settings::read_bool(*r.field("enabled", true));
  c.completion_model = optional_of<std::string>(r.field("completion_model", false), settings::read_text);
  c.embedding_model = optional_of<std::string>(r.field("embedding_model", false), settings::read_text);
  // When present the field must be an array of ModelInfo; when absent the list stays empty.
  if (const JsonNode* models = r.field("available_models", false)) c.available_models = read_model_list(*models);
  return c;
}

SystemPromptTemplate read_system_prompt(const JsonNode& node) {
  RecordReader r(node, "SystemPromptTemplate", 4, 4);
  SystemPromptTemplate t;
  t.id = settings::read_text(*r.field("id", true));
  t.name = settings::read_text(*r.field("name", true));
  t.prompt = settings::read_text(*r.field("prompt", true));
  t.description = settings::read_text(*r.field("description", true));
  return t;
}

AIPreferences parse_preferences(std::string_view text) {
  return read_preferences(settings::parse_with_positions(text));
}

// The root must be an array, and each element needs all four text fields.
std::vector<SystemPromptTemplate> parse_system_prompts(std::string_view text) {
  JsonNode root = settings::parse_with_positions(text);
  if (root.kind != JsonNode::Kind::Array)
    fail_at(root, fmt::format("invalid type: {}, expected a sequence", settings::describe(root)));
  std::vector<SystemPromptTemplate> out;
  for (const auto& item : root.items) out.push_back(read_system_prompt(item));
  return out;
}

// cache_directory is checked before anything is built because it can hold non-UTF-8 path bytes,
// and it fails with its own message. Any other invalid text is caught later by the strict dump.
std::string serialize_preferences(const AIPreferences& p) {
  const auto& c = p.completions;
  const auto& e = p.embedding;
  if (e.cache_directory && !host::is_valid_utf8(*e.cache_directory))
    throw std::runtime_error("path contains invalid UTF-8 characters");
  host::Json completions = host::Json::object();
  completions["temperature"] = c.temperature;
  completions["max_tokens"] = optional_json(c.max_tokens);
  completions["top_p"] = optional_json(c.top_p);
  completions["top_k"] = optional_json(c.top_k);
  completions["frequency_penalty"] = optional_json(c.frequency_penalty);
  completions["presence_penalty"] = optional_json(c.presence_penalty);
  completions["default_system_prompt_id"] = optional_json(c.default_system_prompt_id);
  completions["client_type"] = to_string(c.client_type);
  host::Json embedding = host::Json::object();
  embedding["dimension"] = optional_json(e.dimension);
  embedding["normalize"] = e.normalize;
  embedding["cache_embeddings"] = e.cache_embeddings;
  embedding["cache_directory"] = optional_json(e.cache_directory);
  embedding["client_type"] = to_string(e.client_type);
  host::Json configs = host::Json::array();
  for (const auto& cfg : p.client_configs) configs.push_back(to_json(cfg));
  host::Json root = host::Json::object();
  root["completions"] = std::move(completions);
  root["embedding"] = std::move(embedding);
  root["client_configs"] = std::move(configs);
  // The strict dump throws host::Json::exception on text that is not UTF-8; it is rethrown as
  // std::runtime_error carrying the library's message.
  try {
    return pretty(root);
  } catch (const host::Json::exception& ex) {
    throw std::runtime_error(ex.what());
  }
}

host::Json to_json(const SystemPromptTemplate& t) {
  host::Json j = host::Json::object();
  j["id"] = t.id;
  j["name"] = t.name;
  j["prompt"] = t.prompt;
  j["description"] = t.description;
  return j;
}

// Same pattern as serialize_preferences: build the array, then pretty-print and turn a library
// exception into std::runtime_error.
std::string serialize_system_prompts(const std::vector<SystemPromptTemplate>& prompts) {
  host::Json arr = host::Json::array();
  for (const auto& t : prompts) arr.push_back(to_json(t));
  try {
    return pretty(arr);
  } catch (const host::Json::exception& ex) {
    throw std::runtime_error(ex.what());
  }
}

// Starts from the struct defaults. top_k, both penalties, dimension and cache_directory stay
// nullopt. Of the three client configs only the OpenAI-compatible local one is enabled.
AIPreferences default_preferences() {
  AIPreferences p;
  p.completions.temperature = 0.7;
  p.completions.max_tokens = 2048;
  p.completions.top_p = 0.95;
  p.completions.default_system_prompt_id = "default";
  p.completions.client_type = ClientType::OpenAI;
  p.embedding.normalize = true;
  p.embedding.cache_embeddings = true;
  p.embedding.client_type = ClientType::OpenAI;

  ClientConfig ollama;
  ollama.client_type = ClientType::Ollama;
  ollama.base_url = std::string(endpoints::ollama_local_api);
  ollama.is_local = true;
  ollama.enabled = false;
  ollama.completion_model = "llama2";
  ollama.embedding_model = "llama2";

  ClientConfig local;
  local.client_type = ClientType::OpenAI;
  local.base_url = std::string(endpoints::openai_compatible_local);
  local.is_local = true;
  local.enabled = true;
  local.completion_model = "deepseek-r1-distill-qwen-7b";
  local.embedding_model = "text-embedding-ada-002";

  ClientConfig openrouter;
  openrouter.client_type = ClientType::OpenRouter;
  // Remote and disabled, with no completion or embedding model chosen.
  openrouter.base_url = std::string(endpoints::openrouter_preferences);
  openrouter.is_local = false;
  openrouter.enabled = false;

  // The file keeps this order: ollama, local, openrouter.
  p.client_configs = {ollama, local, openrouter};
  return p;
}

// These ids are what default_system_prompt_id refers to; "default" matches the value set in
// default_preferences.
std::vector<SystemPromptTemplate> default_system_prompts() {
  return {
      {"default", "General Assistant", "You are a helpful assistant.", "A general purpose helpful AI assistant"},
      {"code", "Code Assistant",
       "You are a helpful coding assistant. Provide clear, efficient, and well-documented code examples. Explain "
       "your code when appropriate.",
       "An assistant focused on helping with programming and code"},
      {"creative", "Creative Writing Assistant",
       "You are a creative writing assistant. Help with storytelling, character development, dialogue, and other "
       "creative writing tasks.",
       "An assistant for creative writing and storytelling"},
  };
}

// Unlike the Ollama entry of default_preferences, this one is enabled, uses
// endpoints::ollama_local rather than ollama_local_api, and names no models.
ClientConfig fallback_client_config() {
  ClientConfig c;
  c.client_type = ClientType::Ollama;
  c.base_url = std::string(endpoints::ollama_local);
  c.is_local = true;
  c.enabled = true;
  return c;
}

}  // namespace quillvane
