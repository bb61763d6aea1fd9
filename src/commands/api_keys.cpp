// The API-key commands: store, delete and list the provider keys of the client
// configurations. A key never appears in a log record, an answer or an error.
#include <fmt/format.h>

#include <optional>
#include <string>
#include <string_view>

#include "host/log.hpp"
#include "host/utf8.hpp"
#include "src/app_state/app_state.hpp"
#include "src/app_state/json_reader.hpp"
#include "src/commands/app_state.hpp"
#include "src/commands/command.hpp"
#include "src/llm_clients/endpoints.hpp"
#include "src/llm_clients/unified_client.hpp"

namespace quillvane::commands {

namespace {

constexpr const char* kTarget = "app_lib::commands::api_keys";

struct StoreApiKeyRequest {
  ClientType provider = ClientType::OpenAI;
  std::optional<std::string> model_name;
  std::string api_key;
  std::optional<std::string> base_url;
};

// Argument readers report faults as the host's JSON reader does, so that
// required_arg turns them into the "invalid args" text.
template <class F>
auto as_arg_reader(F read) {
  return [read](const Json& value) {
    try {
      return read(settings::from_json(value));
    } catch (const settings::ReadError& e) {
      throw host::JsonError(e.what());
    }
  };
}

// A key pasted into a provider field would come straight back in the reader's
// text ("unknown variant `sk-...`"): an unknown name is reported without its
// value, in both commands that take a provider (the host's text names the field).
ClientType read_provider(const settings::JsonNode& node) {
  try {
    return read_client_type(node);
  } catch (const settings::ReadError& e) {
    if (std::string_view(e.what()).starts_with("unknown variant"))
      throw settings::ReadError("unknown variant, expected one of `Ollama`, `OpenRouter`, `OpenAI`");
    throw;
  }
}

StoreApiKeyRequest read_store_request(const settings::JsonNode& node) {
  settings::RecordReader r(node, "StoreApiKeyRequest", 4, 4);
  StoreApiKeyRequest req;
  req.provider = read_provider(*r.field("provider", true));
  if (auto* n = r.field("model_name", false)) req.model_name = settings::read_text(*n);
  req.api_key = settings::read_text(*r.field("api_key", true));
  if (auto* n = r.field("base_url", false)) req.base_url = settings::read_text(*n);
  return req;
}

// The model name as a debug form shows an optional text; quoting escapes line
// breaks, so a crafted name cannot start a forged log line.
std::string debug_model(const std::optional<std::string>& model) {
  return model ? "Some(" + settings::debug_quoted(*model) + ")" : std::string("None");
}

bool matches(const ClientConfig& c, ClientType provider, const std::optional<std::string>& model) {
  return c.client_type == provider && c.completion_model == model;
}

std::string default_base_url(ClientType provider) {
  switch (provider) {
    case ClientType::OpenAI: return std::string(endpoints::openai_api);
    case ClientType::OpenRouter: return std::string(endpoints::openrouter_api);
    case ClientType::Ollama: return std::string(endpoints::ollama_local);
  }
  return {};
}

Json api_key_response(bool success, std::string message) {
  Json j = Json::object();
  j["success"] = success;
  j["message"] = std::move(message);
  return j;
}

host::Async<Json> store_user_api_key(const host::CommandMessage& message) {
  auto req = host::required_arg<StoreApiKeyRequest>(message, "request", as_arg_reader(read_store_request));
  auto state = managed_state(message);
  const std::string provider(to_string(req.provider));
  host::log::info(kTarget, "Storing API key for provider: {}, model: {}", provider, debug_model(req.model_name));

  if (host::is_unicode_blank(req.api_key)) co_return api_key_response(false, "API key cannot be empty");

  {
    auto lock = lock_state(*state);
    auto& inner = *state->inner;
    // Changed on a copy: a key the clients refuse must leave the state as it
    // was, or the next save would keep it and break every client at start-up.
    auto configs = inner.preferences.client_configs;
    ClientConfig* target = nullptr;
    for (auto& c : configs)
      if (matches(c, req.provider, req.model_name)) {
        target = &c;
        break;
      }
    if (target) {
      target->api_key = req.api_key;
      if (req.base_url) target->base_url = *req.base_url;
      target->enabled = true;
      target->key_unreadable = false;
    } else {
      ClientConfig added;
      added.client_type = req.provider;
      added.base_url = req.base_url ? *req.base_url : default_base_url(req.provider);
      added.api_key = req.api_key;
      added.is_local = req.provider == ClientType::Ollama;
      added.enabled = true;
      added.completion_model = req.model_name;
      configs.push_back(std::move(added));
    }
    auto built = build_unified_client(configs);
    if (auto* error = std::get_if<std::string>(&built)) {
      host::log::error(kTarget, "Failed to recreate unified client: {}", *error);
      co_return api_key_response(false, "Failed to update client: " + *error);
    }
    inner.preferences.client_configs = std::move(configs);
    inner.unified_client = std::move(std::get<UnifiedClient>(built));
    host::log::info(kTarget, "Successfully updated LLM client with new API key");
  }

  if (auto error = save_app_state(*message.app)) {
    host::log::error(kTarget, "Failed to save app state: {}", *error);
    co_return api_key_response(false, "Failed to save configuration: " + *error);
  }
  co_return api_key_response(true, "API key stored successfully for " + provider);
}

host::Async<Json> delete_user_api_key(const host::CommandMessage& message) {
  auto provider_type = host::required_arg<ClientType>(message, "provider", as_arg_reader(read_provider));
  auto model_name = host::optional_arg<std::string>(message, "modelName", host::read_string);
  auto state = managed_state(message);
  const std::string provider(to_string(provider_type));
  host::log::info(kTarget, "Deleting API key for provider: {}, model: {}", provider, debug_model(model_name));

  {
    auto lock = lock_state(*state);
    auto& inner = *state->inner;
    for (auto& c : inner.preferences.client_configs)
      if (matches(c, provider_type, model_name)) {
        c.api_key.reset();
        c.key_unreadable = false;  // the user asked for the item to go
        c.enabled = false;
        break;
      }
    auto built = build_unified_client(inner.preferences.client_configs);
    if (auto* error = std::get_if<std::string>(&built))
      host::log::warn(kTarget, "No enabled clients after deletion: {}", *error);
    else
      inner.unified_client = std::move(std::get<UnifiedClient>(built));
  }

  if (auto error = save_app_state(*message.app)) throw CommandError("Failed to save app state: " + *error);
  co_return api_key_response(true, "API key deleted successfully for " + provider);
}

host::Async<Json> get_api_key_info(const host::CommandMessage& message) {
  auto state = managed_state(message);
  Json answer = Json::array();
  {
    auto lock = lock_state(*state);
    for (const auto& c : state->inner->preferences.client_configs) {
      Json info = Json::object();
      info["provider"] = to_string(c.client_type);
      info["model_name"] = c.completion_model ? Json(*c.completion_model) : Json(nullptr);
      info["has_key"] = c.api_key.has_value();
      info["base_url"] = c.base_url;
      info["enabled"] = c.enabled;
      answer.push_back(std::move(info));
    }
  }
  co_return answer;
}

}  // namespace

std::vector<CommandSpec> api_key_commands() {
  return {
      {"get_api_key_info", get_api_key_info},
      {"store_user_api_key", store_user_api_key},
      {"delete_user_api_key", delete_user_api_key},
      get_system_prompts_command(),
  };
}

}  // namespace quillvane::commands
