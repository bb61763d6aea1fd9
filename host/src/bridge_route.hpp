// Where a call from the page goes once the bridge has read it: a facility
// operation passes the permission check and reaches its handler; any other
// name is offered to the application's command handler. Kept apart from the
// web view so that it can be exercised without a window.
#pragma once
#include "host/command.hpp"
#include "host/facility.hpp"

namespace host {

// Hands `message` to its handler, or answers it with the refusal: no
// permission check installed, the check's own refusal, a granted operation
// this host does not provide, or a name that is no command of the application.
void route_call(FacilityRegistry& facilities, const PermissionCheck& check, const CommandHandler& command,
                CommandMessage message);

}  // namespace host
