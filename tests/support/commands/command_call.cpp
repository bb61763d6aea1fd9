/*
 * Sends one named command through the command table's dispatch and blocks until its reply arrives,
 * then turns the (ok, payload) pair into a CommandOutcome.
 */
#include "support/commands/command_call.hpp"

#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <utility>

#include "src/commands/command_table.hpp"

namespace qvtest {

CommandOutcome call_command(const std::string& name, host::Json args, host::App* app) {
  // The promise is shared with the reply callback, which keeps it alive for as long as the reply
  // object lives.
  auto answered = std::make_shared<std::promise<std::pair<bool, std::string>>>();
  auto answer = answered->get_future();
  host::CommandMessage message;
  message.name = name;
  message.args = std::move(args);
  message.app = app;
  // A reply answers once; the first answer is the one kept.
  message.reply = std::make_shared<host::Reply>(
      [answered](bool ok, std::string payload) { answered->set_value({ok, std::move(payload)}); });
  // A false dispatch means the table has no such command. The promise is never set, so returning
  // here avoids blocking forever on answer.get().
  if (!quillvane::commands::dispatch_command(std::move(message))) {
    ADD_FAILURE() << "no command " << name;
    return {};
  }
  auto [ok, payload] = answer.get();
  CommandOutcome out;
  out.ok = ok;
  // Only a successful payload is parsed as JSON. A rejection's text is kept as given.
  if (ok) out.value = host::Json::parse(payload);
  else out.error = std::move(payload);
  return out;
}

}  // namespace qvtest
