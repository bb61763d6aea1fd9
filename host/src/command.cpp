/*
 * Implements a command's one-shot reply and its common error texts. The atomic flag lets only the
 * first of resolve, resolve_json or reject reach the sink, and the destructor rejects a reply that
 * no call answered.
 */
#include "host/command.hpp"

#include <fmt/format.h>


namespace host {

Reply::Reply(Sink sink) : sink_(std::move(sink)) {}

Reply::~Reply() {
  if (!answered_.exchange(true) && sink_) sink_(false, "command ended without an answer");
}

void Reply::resolve(const Json& value) {
  if (answered_.exchange(true)) return;
  // The replace handler puts U+FFFD in place of invalid UTF-8 in strings rather than throwing
  // while dumping.
  if (sink_) sink_(true, value.dump(-1, ' ', false, Json::error_handler_t::replace));
}

void Reply::resolve_json(std::string json_text) {
  if (answered_.exchange(true)) return;
  if (sink_) sink_(true, std::move(json_text));
}

void Reply::reject(std::string text) {
  if (answered_.exchange(true)) return;
  if (sink_) sink_(false, std::move(text));
}

std::string command_not_found_text(std::string_view name) { return fmt::format("Command {} not found", name); }

std::string invalid_args_text(std::string_view key, std::string_view command, std::string_view reason) {
  return fmt::format("invalid args `{}` for command `{}`: {}", key, command, reason);
}

std::string missing_key_reason(std::string_view command, std::string_view key) {
  return fmt::format("command {} missing required key {}", command, key);
}

}  // namespace host
