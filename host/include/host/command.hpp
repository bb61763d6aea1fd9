// How a message from the page reaches the application: a command name, one
// JSON object of arguments, and a reply that answers the call exactly once.
#pragma once
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "host/json.hpp"
#include "host/json_fields.hpp"

namespace host {

class App;

// Answers one call. Thread-safe; the first resolve/reject wins, later ones are
// ignored. The answer is delivered to the page on the main thread.
class Reply {
 public:
  using Sink = std::function<void(bool ok, std::string payload)>;  // payload: JSON text or error text
  explicit Reply(Sink sink);
  ~Reply();  // an unanswered call is rejected ("command ended without an answer")
  void resolve(const Json& value);
  // Answers with a value its caller has already written as JSON text (one
  // valid JSON value), so it is not read into a tree and written again.
  void resolve_json(std::string json_text);
  void reject(std::string text);
  bool answered() const { return answered_.load(); }

 private:
  Sink sink_;
  std::atomic<bool> answered_{false};
};

struct CommandMessage {
  std::string name;
  Json args = Json::object();  // always an object
  std::shared_ptr<Reply> reply;
  App* app = nullptr;  // the running application (null in unit tests that need none)
  std::string window_label = "main";
  std::string origin;  // origin of the calling page, e.g. "quillvane://localhost"
};

// Installed by the application: returns false when the name is not one of its
// commands; the host then rejects the call with "Command <name> not found".
using CommandHandler = std::function<bool(CommandMessage&&)>;

std::string command_not_found_text(std::string_view name);

// Argument reading with the host's texts. Thrown by read_arg and caught at the
// task edge, where it becomes the call's rejection.
struct ArgError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// A command's own failure: its text is the call's rejection, exactly.
struct CommandError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// "invalid args `key` for command `cmd`: <reason>"
std::string invalid_args_text(std::string_view key, std::string_view command, std::string_view reason);
// "command <cmd> missing required key <key>"
std::string missing_key_reason(std::string_view command, std::string_view key);

// A reader turns one JSON value into T or throws JsonError with the reason
// (the value readers of host/json_fields.hpp: read_string, read_u64, ...).
template <class T>
using ArgReader = std::function<T(const Json&)>;

// Reads `value`, found under `key` in the call's arguments, with `read`; its
// reason becomes the call's "invalid args" text.
template <class T>
T read_arg_value(const CommandMessage& m, std::string_view key, const Json& value, const ArgReader<T>& read) {
  try {
    return read(value);
  } catch (const JsonError& e) {
    throw ArgError(invalid_args_text(key, m.name, e.what()));
  }
}

template <class T>
T required_arg(const CommandMessage& m, std::string_view key, const ArgReader<T>& read) {
  auto it = m.args.find(std::string(key));
  if (it == m.args.end())
    throw ArgError(invalid_args_text(key, m.name, missing_key_reason(m.name, key)));
  return read_arg_value(m, key, *it, read);
}

// A member of an object inside the arguments (an options object): absent,
// null, or a container that is not an object read as none; the error names
// the member's own key.
template <class T>
std::optional<T> optional_member(const CommandMessage& m, const Json& obj, std::string_view key,
                                 const ArgReader<T>& read) {
  if (!obj.is_object()) return std::nullopt;
  auto it = obj.find(std::string(key));
  if (it == obj.end() || it->is_null()) return std::nullopt;
  return read_arg_value(m, key, *it, read);
}

// Absent or null reads as none.
template <class T>
std::optional<T> optional_arg(const CommandMessage& m, std::string_view key, const ArgReader<T>& read) {
  return optional_member(m, m.args, key, read);
}

}  // namespace host
