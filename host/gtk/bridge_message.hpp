// The page's side of the message bridge and the reading of one message; no
// GTK here, so both can be checked without a window.
#pragma once
#include <string>
#include <string_view>
#include <variant>

#include "host/json.hpp"

namespace host::gtk {

// Name of the script message handler the page posts to.
inline constexpr const char* kBridgeHandler = "quillvane";

// The script injected at document start in the top frame. `key` is a fresh
// random text per launch: messages without it did not come from this script.
std::string bridge_script(std::string_view key);

struct BridgeCall {
  std::string name;
  Json args;  // always an object
};

// Reads one message (JSON text {"key","name","args"}); the error alternative
// is the text the call is rejected with.
std::variant<BridgeCall, std::string> read_bridge_message(std::string_view text, std::string_view key);

// How an answer travels back: one text the shim reads. A value goes as its
// JSON text, untouched (the page parses it as it is, without first cutting
// off a marker); a rejection as "E" + its text. JSON text never begins with
// "E", so the two cannot be mistaken for each other.
std::string encode_answer(bool ok, std::string payload);

}  // namespace host::gtk
