// What the window "main" may call: the application's capability table, which
// the host's permission check reads.
#pragma once
#include <memory>
#include <vector>

#include "host/permissions.hpp"

namespace quillvane::config {

// The capability "default" of the window "main": 138 facility operations for
// the application's own origin, nothing denied, the application directories
// as file scope and mail, telephone, HTTP and HTTPS addresses as URL scope.
std::shared_ptr<const host::PermissionTable> default_permission_table();

// The few operations that reach the interface's own items in the credential
// store (its access token). Granted to the same window and origin, but kept
// out of the capability "default" so that capability stays as specified.
std::vector<host::Grant> access_token_grants();

}  // namespace quillvane::config
