// libFuzzer target: the bridge's reading of one message from the page. Every
// input must end as a call or a rejection text; a call's arguments are then
// copied and written out as the command path does, which recurses per level.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "host/gtk/bridge_message.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto read = host::gtk::read_bridge_message(text, "k");
  if (auto* call = std::get_if<host::gtk::BridgeCall>(&read)) {
    host::Json copy = call->args;
    (void)copy.dump(-1, ' ', false, host::Json::error_handler_t::replace);
    (void)host::gtk::encode_answer(true, call->name);
    (void)host::gtk::encode_answer(false, call->name);
  }
  return 0;
}
