// The five sign-in commands. Each reads its arguments from the message and
// answers its result, or throws CommandError with the exact text to reject with.
#pragma once
#include "host/async.hpp"
#include "host/command.hpp"
#include "host/json.hpp"

namespace quillvane::auth {

host::Async<host::Json> login(const host::CommandMessage& message);
host::Async<host::Json> exchange_code_for_tokens(const host::CommandMessage& message);
host::Async<host::Json> refresh_access_token(const host::CommandMessage& message);
host::Async<host::Json> get_user_info(const host::CommandMessage& message);
host::Async<host::Json> logout(const host::CommandMessage& message);

}  // namespace quillvane::auth
