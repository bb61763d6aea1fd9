// Runs one command of the program's command table as the page would: through
// the table's own dispatch, so that an argument error, the command's own
// error and anything unexpected become the one rejection the page would see.
#pragma once
#include <string>

#include "host/command.hpp"
#include "host/json.hpp"

namespace qvtest {

struct CommandOutcome {
  bool ok = false;
  host::Json value;   // the answer, when ok
  std::string error;  // the rejection's text, otherwise
};

// Waits for the answer. `app` is the message's application (null for
// commands that need none). A name the table does not hold fails the test.
CommandOutcome call_command(const std::string& name, host::Json args = host::Json::object(),
                            host::App* app = nullptr);

}  // namespace qvtest
