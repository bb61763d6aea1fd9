/*
 * Tests host::parse_strict: duplicate keys at any depth, trailing or truncated text, the nesting
 * limit and key order. It then tests the texts that required_arg and optional_arg throw for a
 * missing or ill-typed argument. Last, it tests that a shared Reply hands its callback exactly one
 * answer, including when it is destroyed unanswered.
 */
#include <gtest/gtest.h>

#include "host/command.hpp"
#include "host/json.hpp"

using host::Json;

TEST(StrictJson, RefusesDuplicateKeysAtAnyDepthAndTrailingText) {
  struct Case {
    const char* text;
    const char* error;  // nullptr: parses
  } cases[] = {
      {R"({"a":1,"b":{"c":2}})", nullptr},
      {R"({"a":1,"a":2})", "duplicate field `a`"},
      {R"({"x":[{"k":1,"k":1}]})", "duplicate field `k`"},
      {R"({"a":1} x)", "invalid JSON at byte"},
      {R"({"a":)", "invalid JSON at byte"},
  };
  for (const auto& c : cases) {
    // A null expected error marks text that must parse without throwing.
    if (!c.error) {
      EXPECT_NO_THROW(host::parse_strict(c.text)) << c.text;
      continue;
    }
    try {
      host::parse_strict(c.text);
      // Reaching this line means the bad text was accepted.
      ADD_FAILURE() << "parsed: " << c.text;
    } catch (const host::JsonError& e) {
      // Only a substring is matched, since the message goes on past "at byte".
      EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << e.what();
    }
  }
}

TEST(StrictJson, RefusesNestingDeeperThanTheLimit) {
  // Depth n gives n brackets each way, e.g. 2 gives "[[]]".
  auto arrays = [](std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); };
  EXPECT_NO_THROW(host::parse_strict(arrays(host::kMaxJsonDepth)));
  // One level past the limit and a far deeper input must both fail with the same message.
  for (std::size_t depth : {host::kMaxJsonDepth + 1, std::size_t(200000)}) {
    try {
      host::parse_strict(arrays(depth));
      ADD_FAILURE() << "parsed " << depth << " levels";
    } catch (const host::JsonError& e) {
      EXPECT_STREQ(e.what(), "nested deeper than 128 levels");
    }
  }
  // The second argument sets the limit: object, array, object is three levels and is refused at 2,
  // while object and array holding a number is two and passes.
  EXPECT_THROW(host::parse_strict(R"({"a":[{"b":1}]})", 2), host::JsonError);
  EXPECT_NO_THROW(host::parse_strict(R"({"a":[1]})", 2));
}

TEST(StrictJson, KeepsKeyOrder) {
  // dump keeps insertion order, so "z" stays before "a" instead of being sorted.
  EXPECT_EQ(host::parse_strict(R"({"z":1,"a":2})").dump(), R"({"z":1,"a":2})");
}

TEST(CommandArgs, HostTextsForMissingAndIllTypedArguments) {
  host::CommandMessage m;
  m.name = "get_knowledge_items";
  // "limit" has the wrong type, "offset" is null, and "userId" and "filters" are absent.
  m.args = Json{{"limit", "ten"}, {"offset", nullptr}};
  try {
    // The message names the argument and the command, then adds the inner reason.
    host::required_arg<std::string>(m, "userId", host::read_string);
    FAIL();
  } catch (const host::ArgError& e) {
    EXPECT_STREQ(e.what(),
                 "invalid args `userId` for command `get_knowledge_items`: command get_knowledge_items missing "
                 "required key userId");
  }
  try {
    // An optional argument that is present but ill-typed still throws.
    host::optional_arg<long long>(m, "limit", host::read_i64);
    FAIL();
  } catch (const host::ArgError& e) {
    EXPECT_STREQ(e.what(), "invalid args `limit` for command `get_knowledge_items`: invalid type: string, "
                           "expected i64");
  }
  // A null value reads as absent, the same as a missing key.
  EXPECT_FALSE(host::optional_arg<long long>(m, "offset", host::read_i64).has_value());
  EXPECT_FALSE(host::optional_arg<long long>(m, "filters", host::read_i64).has_value());
}

// Each call is answered exactly once, whichever way the answer is given; a
// value already written as JSON text reaches the page as it was written.
TEST(CommandReply, FirstAnswerWinsWhateverItsForm) {
  struct Seen {
    int calls = 0;
    bool ok = false;
    std::string payload;
  };
  // The callback captures seen by reference, so each Seen must outlive its Reply.
  auto answer_with = [](Seen& seen) {
    return std::make_shared<host::Reply>([&seen](bool ok, std::string payload) {
      ++seen.calls;
      seen.ok = ok;
      seen.payload = std::move(payload);
    });
  };
  Seen written;
  {
    auto r = answer_with(written);
    // The first answer is kept byte for byte, "b" still before "a"; the later resolve and reject
    // reach nothing.
    r->resolve_json(R"({"b":1,"a":"x"})");
    r->resolve(Json{{"other", true}});
    r->reject("too late");
  }
  EXPECT_EQ(written.calls, 1);
  EXPECT_TRUE(written.ok);
  EXPECT_EQ(written.payload, R"({"b":1,"a":"x"})");

  Seen refused;
  {
    auto r = answer_with(refused);
    r->reject("Failed");
    r->resolve_json("[]");
  }
  EXPECT_EQ(refused.calls, 1);
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.payload, "Failed");

  Seen dropped;
  // Dropping the only owner answers the call as failed with a fixed text.
  answer_with(dropped).reset();
  EXPECT_EQ(dropped.calls, 1);
  EXPECT_FALSE(dropped.ok);
  EXPECT_EQ(dropped.payload, "command ended without an answer");
}
