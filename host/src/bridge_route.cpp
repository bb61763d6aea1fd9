/*
 * Sends each bridge call either through the permission check to a facility handler or on to the
 * application's command handler; every refusal is answered through the message's reply.
 */
#include "host/src/bridge_route.hpp"

#include <memory>
#include <string>
#include <utility>

namespace host {

void route_call(FacilityRegistry& facilities, const PermissionCheck& check, const CommandHandler& command,
                CommandMessage message) {
  if (is_facility_name(message.name)) {
    if (!check) {
      message.reply->reject(message.name + " not allowed: no permissions are installed");
      return;
    }
    if (auto refusal = check(message.name, message.window_label, message.origin)) {
      message.reply->reject(*refusal);
      return;
    }
    const FacilityHandler* handler = facilities.find(message.name);
    if (!handler) {
      message.reply->reject("facility operation " + message.name + " is not available");
      return;
    }
    (*handler)(std::move(message));
    return;
  }
  // The reply and the name are copied before the message is moved into the command handler, whose
  // false return means it does not know the name.
  auto answer = message.reply;
  std::string name = message.name;
  if (!command || !command(std::move(message))) answer->reject(command_not_found_text(name));
}

}  // namespace host
