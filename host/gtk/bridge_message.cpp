/*
 * Produces the page's shim and reads and writes the texts that cross the bridge. bridge_script
 * places the per-launch key into a script that defines a frozen global `invoke`.
 * read_bridge_message checks each posted JSON text against that key and the expected shape.
 * encode_answer turns the handler's result into one marked text that the shim decodes. Because
 * every answer arrives as the reply's error message, the shim treats a normal resolve as a channel
 * failure. The two marks and the shim's three-character slices must stay in step.
 */
#include "host/gtk/bridge_message.hpp"

#include "host/utf8.hpp"

namespace host::gtk {

// The shim returns early if its global already exists or the handler is absent. It defines
// `invoke` as non-writable and non-configurable, so later page code cannot swap it out.
std::string bridge_script(std::string_view key) {
  std::string script = R"JS((function () {
  "use strict";
  if (window.quillvane) return;
  var handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.quillvane;
  if (!handler) return;
  var post = handler.postMessage.bind(handler);
  var key = "@KEY@";
  var parse = JSON.parse, stringify = JSON.stringify;
  function text(e) {
    if (typeof e === "string") return e;
    if (e && typeof e.message === "string") return e.message;
    return String(e);
  }
  function invoke(name, args) {
    var message;
    try {
      message = stringify({ key: key, name: name, args: args === undefined ? {} : args });
    } catch (e) {
      return Promise.reject("invalid message: the arguments cannot be written as JSON: " + text(e));
    }
    // Every answer arrives as the reply's error text (see encode_answer);
    // anything else is a failure of the channel itself.
    return post(message).then(function () {
      throw "invalid answer from the application";
    }, function (e) {
      var answer = e && typeof e.message === "string" ? e.message : "";
      var mark = answer.slice(0, 3);
      var body = answer.slice(3);
      if (mark === "\u0001V:") return parse(body);
      if (mark === "\u0001E:") throw parse(body);
      throw text(e);
    });
  }
  Object.defineProperty(window, "quillvane", {
    value: Object.freeze({ invoke: invoke }),
    writable: false, configurable: false, enumerable: false
  });
})();
)JS";
  // The placeholder occurs once in the script, so one replace of its five characters is enough.
  script.replace(script.find("@KEY@"), 5, key);
  return script;
}

// Checks run in order: parse, object, matching key, non-empty string name, then args. For example,
// {"key":K,"name":"save"} gives args {}, while the same message with "args":[1] is rejected with
// "the arguments of save must be an object".
std::variant<BridgeCall, std::string> read_bridge_message(std::string_view text, std::string_view key) {
  Json msg;
  try {
    msg = parse_strict(text);
  } catch (const JsonError& e) {
    return std::string("invalid message: ") + e.what();
  }
  if (!msg.is_object()) return std::string("invalid message: expected an object");
  auto k = msg.find("key");
  if (k == msg.end() || !k->is_string() || k->get_ref<const std::string&>() != key)
    return std::string("invalid message: not sent by this application's page");
  auto n = msg.find("name");
  if (n == msg.end() || !n->is_string() || n->get_ref<const std::string&>().empty())
    return std::string("invalid message: the command name must be a non-empty string");
  BridgeCall call;
  call.name = n->get<std::string>();
  auto a = msg.find("args");
  if (a == msg.end() || a->is_null()) call.args = Json::object();
  else if (a->is_object()) call.args = std::move(*a);
  else return std::string("invalid message: the arguments of ") + call.name + " must be an object";
  return call;
}

// For example, ok with `{"a":1}` yields the value mark followed by {"a":1}. A failure with "no
// file" yields the error mark followed by "no file" with its JSON quotes.
std::string encode_answer(bool ok, std::string payload) {
  if (ok) {
    // The value's JSON text, as it is: JSON text never holds a raw NUL. Bytes
    // that are not UTF-8 would make the whole answer unreadable to the page.
    if (!is_valid_utf8(payload)) payload = lossy_utf8(payload);
    payload.insert(0, kValueMark);
    return payload;
  }
  // The text as a JSON string, so that every character (a NUL included)
  // reaches the page as it was.
  std::string out(kErrorMark);
  // The replace handler substitutes bytes that are not valid UTF-8 instead of throwing, so a
  // rejection always produces an answer.
  out += Json(std::move(payload)).dump(-1, ' ', false, Json::error_handler_t::replace);
  return out;
}

}  // namespace host::gtk
