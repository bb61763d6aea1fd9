// The command table: exact name matching, arguments read before the handler
// runs with the host's texts, one detached task and one answer per call.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <set>
#include <thread>

#include "host/async.hpp"
#include "host/fs_util.hpp"
#include "host/log.hpp"
#include "support/temp_dir.hpp"
#include "src/commands/command_table.hpp"

using namespace quillvane::commands;
using host::Json;
using namespace std::chrono_literals;

namespace {

// The promise and counter sit behind shared_ptr so the reply closure keeps them alive even if it
// outlives this Call. Only the first reply fulfils the promise, since a second set_value would
// throw; later replies are still counted for the once-only checks.
struct Call {
  std::shared_ptr<std::promise<std::pair<bool, std::string>>> done =
      std::make_shared<std::promise<std::pair<bool, std::string>>>();
  std::shared_ptr<std::atomic<int>> answers = std::make_shared<std::atomic<int>>(0);
  std::future<std::pair<bool, std::string>> result = done->get_future();

  host::CommandMessage message(std::string name, Json args = Json::object()) {
    host::CommandMessage m;
    m.name = std::move(name);
    m.args = std::move(args);
    auto d = done;
    auto n = answers;
    // fetch_add returns the count before this reply, so only the reply that finds 0 passes the
    // answer on.
    m.reply = std::make_shared<host::Reply>([d, n](bool ok, std::string payload) {
      if (n->fetch_add(1) == 0) d->set_value({ok, std::move(payload)});
    });
    return m;
  }
  // The answer (ok, payload); fails the test instead of hanging.
  std::pair<bool, std::string> wait() {
    // The 10 s bound turns a missing answer into a test failure instead of a hang.
    if (result.wait_for(10s) != std::future_status::ready) {
      ADD_FAILURE() << "no answer";
      return {false, "<no answer>"};
    }
    return result.get();
  }
};

// A stand-in area whose handlers read their arguments the way every area does
// and record whether they got past them.
struct Probe {
  // ran counts handlers that got past their arguments. The in-flight pair records how many slow
  // calls overlapped.
  std::atomic<int> ran{0};
  std::atomic<int> in_flight{0}, max_in_flight{0};
  std::atomic<bool> gate_open{true};
  std::vector<CommandSpec> table() {
    return {
        {"get_items",
         [this](const host::CommandMessage& m) -> host::Async<Json> {
           // Arguments are read in the order userId, limit, filters, so the first bad one in that
           // order decides the rejection.
           auto user = host::required_arg<std::string>(m, "userId", host::read_string);
           auto limit = host::optional_arg<long long>(m, "limit", host::read_i64);
           auto filters = host::optional_arg<std::string>(m, "filters", host::read_string);
           ++ran;
           co_return Json{{"userId", user}, {"limit", limit ? Json(*limit) : Json(nullptr)},
                          {"filters", filters ? Json(*filters) : Json(nullptr)}};
         }},
        {"slow",
         [this](const host::CommandMessage& m) -> host::Async<Json> {
           auto id = host::required_arg<long long>(m, "id", host::read_i64);
           int now = ++in_flight;
           int seen = max_in_flight.load();
           // Raises max_in_flight to now only while now is larger. A failed compare_exchange_weak
           // reloads seen, so a concurrent larger value ends the loop.
           while (now > seen && !max_in_flight.compare_exchange_weak(seen, now)) {}
           while (!gate_open) co_await host::sleep_for(std::chrono::milliseconds(1));
           // Call 1 sleeps 200 ms and any other call 20 ms, so a later call with id 2 finishes
           // first.
           co_await host::sleep_for(std::chrono::milliseconds(id == 1 ? 200 : 20));
           --in_flight;
           ++ran;
           co_return Json(id);
         }},
        {"fails",
         [](const host::CommandMessage&) -> host::Async<Json> {
           // The co_return below makes the lambda a coroutine, so the throw happens inside the
           // task instead of at the call.
           throw CommandError("Failed to find many KnowledgeItems.");
           co_return Json();
         }},
        {"throws",
         [](const host::CommandMessage&) -> host::Async<Json> {
           throw std::out_of_range("vector index");
           co_return Json();
         }},
        {"nothing", [](const host::CommandMessage&) -> host::Async<Json> { co_return Json(); }},
    };
  }
};

}  // namespace

TEST(CommandTable, NamesOutsideTheTableAreNotHandled) {
  // Near misses of a table name: case, spaces, prefixes, an embedded NUL, the empty name and a
  // plugin-style name.
  for (std::string name : std::vector<std::string>{"Login", "login ", " login", "LOGIN", "log", "loginx", "login\n", std::string("login\0", 6),
                           "", "get_api_key_info ", "Get_system_prompts", "plugin:store|get"}) {
    Call call;
    auto message = call.message(name);
    // A copy of the reply is kept so the message's reply is not lost when the message is moved
    // into dispatch.
    auto reply = message.reply;  // the host keeps the reply to reject the call itself
    EXPECT_FALSE(dispatch_command(std::move(message))) << name;
    std::this_thread::sleep_for(5ms);
    // After 5 ms no answer must have arrived, since an unknown name is left for the host to
    // reject.
    EXPECT_EQ(*call.answers, 0) << name;
  }
  // The text keeps the name as given, so "login " yields two spaces before "not".
  EXPECT_EQ(host::command_not_found_text("login "), "Command login  not found");
}

TEST(CommandTable, ArgumentErrorsRejectWithTheHostTextsBeforeTheHandlerRuns) {
  Probe probe;
  auto table = probe.table();
  struct Case {
    Json args;
    std::string rejection;
  } cases[] = {
      {Json::object(), "invalid args `userId` for command `get_items`: command get_items missing required key userId"},
      {{{"userid", "u"}}, "invalid args `userId` for command `get_items`: command get_items missing required key userId"},
      {{{"userId", 5}}, "invalid args `userId` for command `get_items`: invalid type: integer `5`, expected a string"},
      {{{"userId", nullptr}}, "invalid args `userId` for command `get_items`: invalid type: null, expected a string"},
      // The first failing argument decides, in the table's order.
      {{{"userId", "u"}, {"limit", "ten"}, {"filters", 1}},
       "invalid args `limit` for command `get_items`: invalid type: string, expected i64"},
  };
  // Each case must be rejected before the handler runs. "userid" does not match "userId", so key
  // lookup is case-sensitive.
  for (const auto& c : cases) {
    Call call;
    ASSERT_TRUE(dispatch_in(table, call.message("get_items", c.args)));
    EXPECT_EQ(call.wait(), std::make_pair(false, c.rejection));
  }
  EXPECT_EQ(probe.ran, 0);
}

TEST(CommandTable, AbsentAndNullOptionalArgumentsReadAsNone) {
  Probe probe;
  auto table = probe.table();
  // Omitted, explicitly null and unrelated extra keys all leave limit and filters as none.
  for (Json args : {Json{{"userId", "u"}}, Json{{"userId", "u"}, {"limit", nullptr}, {"filters", nullptr}},
                    Json{{"userId", "u"}, {"unused", {1, 2}}}}) {
    Call call;
    ASSERT_TRUE(dispatch_in(table, call.message("get_items", args)));
    EXPECT_EQ(call.wait(), std::make_pair(true, std::string(R"({"userId":"u","limit":null,"filters":null})")));
  }
  Call call;
  ASSERT_TRUE(dispatch_in(table, call.message("get_items", {{"userId", "u"}, {"limit", 20}})));
  EXPECT_EQ(call.wait().second, R"({"userId":"u","limit":20,"filters":null})");
}

TEST(CommandTable, HandlerFailuresAreTheirTextAndAThrowNeverEndsTheProcess) {
  qvtest::TempDir logs;
  testing::internal::CaptureStdout();
  // Logs go to a temporary folder so the test can read back exactly what this run wrote.
  host::log::init(logs.path(), "test.log");
  Probe probe;
  auto table = probe.table();
  Call failed, thrown, empty;
  ASSERT_TRUE(dispatch_in(table, failed.message("fails")));
  ASSERT_TRUE(dispatch_in(table, thrown.message("throws")));
  ASSERT_TRUE(dispatch_in(table, empty.message("nothing")));
  EXPECT_EQ(failed.wait(), std::make_pair(false, std::string("Failed to find many KnowledgeItems.")));
  // A fault's own words stay in the log; the page gets the fixed text.
  EXPECT_EQ(thrown.wait(), std::make_pair(false, std::string("command failed")));
  // A handler returning an empty Json answers with the text "null".
  EXPECT_EQ(empty.wait(), std::make_pair(true, std::string("null")));
  host::log::flush();
  testing::internal::GetCapturedStdout();
  auto log = host::fs::read_file(logs / "test.log").value_or("");
  // The log names the command and carries the exception's own message.
  EXPECT_NE(log.find("[app_lib::commands][ERROR] Command throws failed: vector index\n"), std::string::npos) << log;
}

TEST(CommandTable, ConcurrentCallsRunDetachedAndAreEachAnsweredOnce) {
  Probe probe;
  auto table = probe.table();
  Call first, second;
  // The gate is closed first so neither slow call can finish while dispatch runs.
  probe.gate_open = false;
  ASSERT_TRUE(dispatch_in(table, first.message("slow", {{"id", 1}})));
  ASSERT_TRUE(dispatch_in(table, second.message("slow", {{"id", 2}})));
  // The table returned while neither task could finish.
  EXPECT_EQ(probe.ran, 0);
  probe.gate_open = true;
  // The short call finishes first although it was sent second.
  EXPECT_EQ(second.wait(), std::make_pair(true, std::string("2")));
  // When the second call has answered, the first, sleeping 200 ms, must still be pending.
  EXPECT_EQ(first.result.wait_for(0s), std::future_status::timeout);
  EXPECT_EQ(first.wait(), std::make_pair(true, std::string("1")));
  // Both calls were in flight at the same time.
  EXPECT_EQ(probe.max_in_flight, 2);
  // Waits 50 ms so any stray second reply would show up in the counts.
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(*first.answers, 1);
  EXPECT_EQ(*second.answers, 1);
}

TEST(CommandTable, RealHandlersReadTheirArgumentsFirst) {
  struct Case {
    std::string name;
    Json args;
    std::string rejection;
  } cases[] = {
      {"get_knowledge_items", Json::object(),
       "invalid args `userId` for command `get_knowledge_items`: command get_knowledge_items missing required key "
       "userId"},
      {"get_knowledge_items", {{"userId", 7}},
       "invalid args `userId` for command `get_knowledge_items`: invalid type: integer `7`, expected a string"},
      {"store_user_api_key", Json::object(),
       "invalid args `request` for command `store_user_api_key`: command store_user_api_key missing required key "
       "request"},
      {"delete_user_api_key", {{"modelName", "m"}},
       "invalid args `provider` for command `delete_user_api_key`: command delete_user_api_key missing required key "
       "provider"},
  };
  for (const auto& c : cases) {
    Call call;
    // Goes through the global table, so a name not yet registered is reported and skipped instead
    // of waited on.
    if (!dispatch_command(call.message(c.name, c.args))) {
      ADD_FAILURE() << c.name << " is not registered yet";
      continue;
    }
    EXPECT_EQ(call.wait(), std::make_pair(false, c.rejection));
  }
}

// Passes once every area has registered its commands.
TEST(CommandTable, AllTwentySevenCommands) {
  const std::set<std::string> expected = {
      "login", "exchange_code_for_tokens", "refresh_access_token", "get_user_info", "logout", "check_for_updates",
      "get_api_key_info", "store_user_api_key", "delete_user_api_key", "get_system_prompts", "create_knowledge_item",
      "get_knowledge_item", "get_knowledge_item_with_file", "update_knowledge_item", "delete_knowledge_item",
      "toggle_knowledge_item_as_favourite", "get_knowledge_items", "get_knowledge_items_count",
      "get_knowledge_items_by_embedding_status", "create_project", "get_project", "get_projects", "update_project",
      "delete_project", "add_file", "get_file", "delete_file"};
  ASSERT_EQ(expected.size(), 27u);
  std::multiset<std::string> registered;
  // A multiset keeps duplicate names, which the set comparison on its own would hide. The size
  // check below catches them.
  for (const auto& spec : command_table()) registered.insert(std::string(spec.name));
  EXPECT_EQ(std::set<std::string>(registered.begin(), registered.end()), expected);
  EXPECT_EQ(registered.size(), 27u) << "a name is registered twice";
}
