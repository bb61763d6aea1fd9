/*
 * Checks host::route_call, which takes one command message and either hands it to a facility
 * handler, hands it to the application's command handler, or answers it with a refusal. Routes
 * builds the three inputs fresh: a registry holding one operation, a permission check over a table
 * granting two operations to window "main" at the local origin, and a command handler that knows
 * one name. Each call records how often and how its reply was answered, and Routes records which
 * handler ran. A case can therefore prove exactly one answer and no stray handler.
 */
#include "host/src/bridge_route.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "host/permissions.hpp"

namespace {

constexpr const char* kOwnOrigin = "example://localhost";

// count counts the reply's invocations, so a double answer shows as 2.
struct Answer {
  int count = 0;
  bool ok = false;
  std::string payload;
};

// A registry with one provided operation, a table that grants it and one the
// host does not provide, and an application that knows one command.
struct Routes {
  host::FacilityRegistry facilities;
  host::PermissionCheck check;
  host::CommandHandler command;
  std::vector<std::string> reached;  // handler: name, in order

  Routes() {
    facilities.add("plugin:store|get", [this](host::CommandMessage&& m) {
      reached.push_back("facility " + m.name);
      m.reply->resolve("stored");
    });
    auto table = std::make_shared<host::PermissionTable>();
    table->local_origin = kOwnOrigin;
    for (const char* op : {"plugin:store|get", "plugin:tray|new"}) table->allowed.push_back({op, "main", true, {}});
    check = host::make_permission_check(table);
    command = [this](host::CommandMessage&& m) {
      // Returning false tells the router the name is unknown; the router then answers "Command …
      // not found" itself, as the delete_everything case shows.
      if (m.name != "list_items") return false;
      reached.push_back("command " + m.name + " from " + m.window_label);
      m.reply->resolve(host::Json::array());
      return true;
    };
  }

  Answer call(const std::string& name, const std::string& window = "main", const std::string& origin = kOwnOrigin) {
    auto answer = std::make_shared<Answer>();
    // The reply holds a shared pointer to the answer, so the record stays valid for as long as the
    // reply exists.
    auto reply = std::make_shared<host::Reply>([answer](bool ok, std::string payload) {
      ++answer->count;
      answer->ok = ok;
      answer->payload = std::move(payload);
    });
    host::route_call(facilities, check, command, host::CommandMessage{name, host::Json::object(), reply, nullptr, window, origin});
    // The copy is taken right after route_call returns, so it shows only answers given before
    // then; every handler here replies at once.
    return *answer;
  }
};

// The refusals show the order of the checks for operations. The permission check comes first, so
// an ungranted operation is refused whether or not a handler exists (plugin:fs|size). Only a
// granted one is then looked up in the registry (plugin:tray|new).
TEST(BridgeRoute, EachCallReachesItsHandlerOrIsAnsweredOnceWithItsRefusal) {
  struct Case {
    const char* name;
    const char* window;
    const char* origin;
    bool ok;
    const char* payload;  // the answer, or the start of the refusal
    const char* reached;  // the handler that ran, or "" for none
  } cases[] = {
      {"plugin:store|get", "main", kOwnOrigin, true, R"("stored")", "facility plugin:store|get"},
      {"list_items", "main", kOwnOrigin, true, "[]", "command list_items from main"},
      // commands are not facility operations: no check applies to them
      {"list_items", "second", "https://example.com", true, "[]", "command list_items from second"},
      {"delete_everything", "main", kOwnOrigin, false, "Command delete_everything not found", ""},
      {"plugin:store|get", "second", kOwnOrigin, false, "plugin:store|get is not allowed for window \"second\"", ""},
      {"plugin:store|get", "main", "https://example.com", false,
       "plugin:store|get is not allowed for pages from origin \"https://example.com\"", ""},
      {"plugin:fs|size", "main", kOwnOrigin, false, "plugin:fs|size is not allowed for window \"main\"", ""},
      // granted, but no service of this host provides it
      {"plugin:tray|new", "main", kOwnOrigin, false, "facility operation plugin:tray|new is not available", ""},
  };
  for (const auto& c : cases) {
    // A fresh Routes per case keeps reached from one case out of the next.
    Routes routes;
    Answer a = routes.call(c.name, c.window, c.origin);
    SCOPED_TRACE(std::string(c.name) + " from " + c.window + " at " + c.origin);
    EXPECT_EQ(a.count, 1);
    EXPECT_EQ(a.ok, c.ok);
    EXPECT_EQ(a.payload, c.payload);
    EXPECT_EQ(routes.reached, std::string(c.reached).empty() ? std::vector<std::string>{}
                                                             : std::vector<std::string>{c.reached});
  }
}

TEST(BridgeRoute, WithoutAPermissionCheckOrCommandHandlerNothingIsReached) {
  Routes routes;
  // With both left empty, route_call still answers each call once: it refuses the operation and
  // reports the command as not found.
  routes.check = nullptr;
  routes.command = nullptr;
  Answer facility = routes.call("plugin:store|get");
  EXPECT_EQ(facility.count, 1);
  EXPECT_FALSE(facility.ok);
  EXPECT_EQ(facility.payload, "plugin:store|get not allowed: no permissions are installed");
  Answer command = routes.call("list_items");
  EXPECT_FALSE(command.ok);
  EXPECT_EQ(command.payload, "Command list_items not found");
  EXPECT_TRUE(routes.reached.empty());
}

}  // namespace
