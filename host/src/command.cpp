#include "host/command.hpp"

#include <fmt/format.h>

#include <limits>

namespace host {

Reply::Reply(Sink sink) : sink_(std::move(sink)) {}

Reply::~Reply() {
  if (!answered_.exchange(true) && sink_) sink_(false, "command ended without an answer");
}

void Reply::resolve(const Json& value) {
  if (answered_.exchange(true)) return;
  if (sink_) sink_(true, value.dump(-1, ' ', false, Json::error_handler_t::replace));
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

std::string read_string(const Json& v) {
  if (!v.is_string()) throw JsonError(describe_invalid_type(v, "a string"));
  return v.get<std::string>();
}

long long read_i64(const Json& v) {
  if (v.is_number_integer() && !v.is_number_unsigned()) return v.get<long long>();
  if (v.is_number_unsigned()) {
    auto u = v.get<unsigned long long>();
    if (u <= static_cast<unsigned long long>(std::numeric_limits<long long>::max())) return static_cast<long long>(u);
    throw JsonError(fmt::format("invalid value: integer `{}`, expected i64", u));
  }
  throw JsonError(describe_invalid_type(v, "i64"));
}

unsigned long long read_u64(const Json& v) {
  if (v.is_number_unsigned()) return v.get<unsigned long long>();
  if (v.is_number_integer()) {
    auto i = v.get<long long>();
    if (i >= 0) return static_cast<unsigned long long>(i);
    throw JsonError(fmt::format("invalid value: integer `{}`, expected u64", i));
  }
  throw JsonError(describe_invalid_type(v, "u64"));
}

bool read_bool(const Json& v) {
  if (!v.is_boolean()) throw JsonError(describe_invalid_type(v, "a boolean"));
  return v.get<bool>();
}

}  // namespace host
