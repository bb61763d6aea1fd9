// Reading the page's messages: every malformed message becomes a clear
// rejection text, never a crash, and only messages carrying this launch's key
// are taken.
#include <gtest/gtest.h>

#include "host/gtk/bridge_message.hpp"
#include "host/src/asset_scheme.hpp"

namespace {

using host::gtk::BridgeCall;
using host::gtk::read_bridge_message;

TEST(BridgeMessage, ReadsNameAndArguments) {
  auto r = read_bridge_message(R"({"key":"k1","name":"get_projects","args":{"userId":"u","limit":5}})", "k1");
  ASSERT_TRUE(std::holds_alternative<BridgeCall>(r));
  auto& call = std::get<BridgeCall>(r);
  EXPECT_EQ(call.name, "get_projects");
  EXPECT_EQ(call.args.dump(), R"({"userId":"u","limit":5})");
}

TEST(BridgeMessage, MissingOrNullArgumentsReadAsAnEmptyObject) {
  for (auto text : {R"({"key":"k","name":"logout"})", R"({"key":"k","name":"logout","args":null})"}) {
    auto r = read_bridge_message(text, "k");
    ASSERT_TRUE(std::holds_alternative<BridgeCall>(r)) << text;
    EXPECT_TRUE(std::get<BridgeCall>(r).args.is_object());
    EXPECT_TRUE(std::get<BridgeCall>(r).args.empty());
  }
}

TEST(BridgeMessage, MalformedMessagesAreRejectedWithAClearText) {
  struct Case {
    const char* text;
    const char* error_start;
  };
  const Case cases[] = {
      {"", "invalid message: "},
      {"{not json", "invalid message: "},
      {R"({"key":"k","name":"a"} trailing)", "invalid message: "},
      {R"({"key":"k","name":"a","name":"b"})", "invalid message: "},  // duplicate key
      {"[1,2]", "invalid message: expected an object"},
      {R"("text")", "invalid message: expected an object"},
      {R"({"name":"a","args":{}})", "invalid message: not sent by this application's page"},
      {R"({"key":"other","name":"a","args":{}})", "invalid message: not sent by this application's page"},
      {R"({"key":1,"name":"a","args":{}})", "invalid message: not sent by this application's page"},
      {R"({"key":"k","args":{}})", "invalid message: the command name must be a non-empty string"},
      {R"({"key":"k","name":"","args":{}})", "invalid message: the command name must be a non-empty string"},
      {R"({"key":"k","name":7,"args":{}})", "invalid message: the command name must be a non-empty string"},
      {R"({"key":"k","name":"a","args":[1]})", "invalid message: the arguments of a must be an object"},
      {R"({"key":"k","name":"a","args":"x"})", "invalid message: the arguments of a must be an object"},
  };
  for (const auto& c : cases) {
    auto r = read_bridge_message(c.text, "k");
    ASSERT_TRUE(std::holds_alternative<std::string>(r)) << c.text;
    EXPECT_EQ(std::get<std::string>(r).rfind(c.error_start, 0), 0u) << c.text << " -> " << std::get<std::string>(r);
  }
}

// Every copy or write of a value recurses once per level: a message nested
// tens of thousands deep would overflow the main thread's stack the first
// time anything touched it, so it is refused while it is read.
TEST(BridgeMessage, DeepNestingIsRefusedWhileReading) {
  auto nested = [](int depth, const char* open, const char* close) {
    std::string inner;
    for (int i = 0; i < depth; ++i) inner += open;
    inner += "1";
    for (int i = 0; i < depth; ++i) inner += close;
    return inner;
  };
  struct Case {
    std::string args;  // the value of "args"; the message itself adds one level
    bool accepted;
  };
  const Case cases[] = {
      {"{\"v\":" + nested(126, "[", "]") + "}", true},  // 128 levels in all
      {"{\"v\":" + nested(127, "[", "]") + "}", false},
      {"{\"v\":" + nested(60000, "[", "]") + "}", false},
      {nested(100000, "{\"a\":", "}"), false},
  };
  for (const auto& c : cases) {
    auto r = read_bridge_message(R"({"key":"k","name":"plugin:store|set","args":)" + c.args + "}", "k");
    if (c.accepted) {
      EXPECT_TRUE(std::holds_alternative<BridgeCall>(r)) << c.args.size();
      continue;
    }
    ASSERT_TRUE(std::holds_alternative<std::string>(r)) << c.args.size();
    EXPECT_EQ(std::get<std::string>(r), "invalid message: nested deeper than 128 levels");
  }
}

TEST(BridgeMessage, AnswersAreMarkedSoThePageCanTellThemApart) {
  using host::gtk::encode_answer;
  const std::string value = "\x01V:", error = "\x01" "E:";
  // A value goes as its JSON text, untouched, after the value's mark.
  for (const char* json : {R"({"a":1})", "[1]", R"("E")", "0", "-1", "true", "false", "null", R"("\u0000")"})
    EXPECT_EQ(encode_answer(true, json), value + json);
  // Bytes that are not UTF-8 are replaced, so the page can still read the answer.
  EXPECT_EQ(encode_answer(true, "\"a\xff\""), value + "\"a\xEF\xBF\xBD\"");

  // A rejection's text goes as a JSON string: a text that looks like JSON
  // stays a text, and a NUL survives the trip as a C string.
  struct Case {
    std::string text, wire;
  } cases[] = {
      {"Command nope not found", R"("Command nope not found")"},
      {"{}", R"("{}")"},
      {"", R"("")"},
      {std::string("Command login\0 not found", 24), R"("Command login\u0000 not found")"},
      {"line\nbreak \"quoted\"", R"("line\nbreak \"quoted\"")"},
      {"bad \xff byte", "\"bad \xEF\xBF\xBD byte\""},
  };
  for (const auto& c : cases) {
    auto wire = encode_answer(false, c.text);
    EXPECT_EQ(wire, error + c.wire) << c.wire;
    EXPECT_EQ(wire.find('\0'), std::string::npos) << c.wire;
  }
}

TEST(BridgeScript, CarriesTheKeyAndDefinesInvokeOnce) {
  std::string script = host::gtk::bridge_script("abc-_123");
  EXPECT_NE(script.find(R"(var key = "abc-_123";)"), std::string::npos);
  EXPECT_EQ(script.find("@KEY@"), std::string::npos);
  EXPECT_NE(script.find("if (window.quillvane) return;"), std::string::npos);
}

TEST(Origin, OfAddresses) {
  struct Case {
    const char* url;
    const char* origin;
    const char* scheme;
  };
  const Case cases[] = {
      {"quillvane://localhost/index.html", "quillvane://localhost", "quillvane"},
      {"quillvane://localhost", "quillvane://localhost", "quillvane"},
      {"QUILLVANE://LocalHost/x?y#z", "quillvane://localhost", "quillvane"},
      {"quillvane://localhost.evil.example/", "quillvane://localhost.evil.example", "quillvane"},
      {"quillvane://user@localhost/", "quillvane://localhost", "quillvane"},
      {"https://example.com:8443/a", "https://example.com:8443", "https"},
      {"mailto:someone@example.com", "", "mailto"},
      {"about:blank", "", "about"},
      {"/relative/path", "", ""},
      {"1http://x/", "", ""},
      {"", "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(host::origin_of(c.url), c.origin) << c.url;
    EXPECT_EQ(host::scheme_of(c.url), c.scheme) << c.url;
  }
}

}  // namespace
