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

// How an answer travels back: one text, delivered as the script message
// reply's error text, which needs no JavaScript value on the host's side
// (WebKit's reply values live in a JavaScript context of its own that it
// drops when idle; a reply that kept one alive would release it later, at an
// arbitrary point, on its own). The page's shim reads the mark: "\x01V:" and
// the value's JSON text, or "\x01E:" and the rejection's text as a JSON
// string. A failure of the channel itself carries neither mark.
inline constexpr std::string_view kValueMark = "\x01" "V:";
inline constexpr std::string_view kErrorMark = "\x01" "E:";
std::string encode_answer(bool ok, std::string payload);

}  // namespace host::gtk
