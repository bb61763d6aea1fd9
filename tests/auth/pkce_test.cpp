/*
 * Tests the PKCE helpers and the auth config reader: the challenge is checked against the RFC 7636
 * example, generated verifiers and states against their length, alphabet and uniqueness, and the
 * reader against the object and three-element array forms, including the exact error text for bad
 * shapes. A last case shows that the command layer rejects a missing config before login runs.
 */
#include <gtest/gtest.h>

#include <set>

#include "auth_fixture.hpp"
#include "src/auth/auth_config.hpp"
#include "src/auth/pkce.hpp"

namespace {

using namespace quillvane::auth;

TEST(Pkce, ChallengeMatchesRfc7636Example) {
  // Appendix B of RFC 7636.
  EXPECT_EQ(code_challenge("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"),
            "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
}

// Each generator is drawn 300 times. All values must differ, every character must be in its
// alphabet, and every character of the alphabet must turn up at least once.
TEST(Pkce, VerifierAndStateHaveTheirLengthAndAlphabet) {
  struct Case {
    std::string (*make)();
    std::size_t length;
    std::string_view alphabet;
  } cases[] = {{make_code_verifier, 128, kVerifierAlphabet}, {make_state, 32, kStateAlphabet}};
  for (const auto& c : cases) {
    std::set<char> seen;
    std::set<std::string> values;
    for (int i = 0; i < 300; ++i) {
      std::string v = c.make();
      ASSERT_EQ(v.size(), c.length);
      for (char ch : v) {
        ASSERT_NE(c.alphabet.find(ch), std::string_view::npos) << "unexpected character " << ch;
        seen.insert(ch);
      }
      values.insert(v);
    }
    EXPECT_EQ(values.size(), 300u) << "values repeat";
    // Every character of the alphabet turns up, including the last ones that
    // a biased modulo would favour or starve.
    EXPECT_EQ(seen.size(), c.alphabet.size());
  }
  // The challenge is a SHA-256 digest, 32 bytes, in unpadded base64url: 32 × 4 / 3 rounds up to 43
  // characters.
  EXPECT_EQ(code_challenge(make_code_verifier()).size(), 43u);
}

// Extra object members are ignored, and an audience of null reads the same as an absent one. The
// array form must have exactly three elements, with the audience third and possibly null.
TEST(AuthConfigReader, AcceptsObjectAndArrayForms) {
  struct Case {
    const char* json;
    const char* domain;
    const char* client_id;
    std::optional<std::string> audience;
  } cases[] = {
      {R"({"domain":"t.auth0.com","clientId":"c1"})", "t.auth0.com", "c1", std::nullopt},
      {R"({"domain":"t.auth0.com","clientId":"c1","audience":null,"other":5})", "t.auth0.com", "c1", std::nullopt},
      {R"({"domain":"t.auth0.com","clientId":"c1","audience":"https://api"})", "t.auth0.com", "c1", "https://api"},
      {R"(["t.auth0.com","c1",null])", "t.auth0.com", "c1", std::nullopt},
      {R"(["t.auth0.com","c1","aud"])", "t.auth0.com", "c1", "aud"},
  };
  for (const auto& c : cases) {
    auto cfg = read_auth_config(host::parse_strict(c.json));
    EXPECT_EQ(cfg.domain, c.domain) << c.json;
    EXPECT_EQ(cfg.client_id, c.client_id) << c.json;
    EXPECT_EQ(cfg.audience, c.audience) << c.json;
  }
}

// Each refused shape must throw JsonError with this exact message; a shape that is accepted is
// itself a failure.
TEST(AuthConfigReader, RefusesBadShapes) {
  struct Case {
    const char* json;
    const char* reason;
  } cases[] = {
      {R"({"clientId":"c1"})", "missing field `domain`"},
      {R"({"domain":"d"})", "missing field `clientId`"},
      {R"({"domain":5,"clientId":"c1"})", "invalid type: integer `5`, expected a string"},
      {R"({"domain":"d","clientId":"c1","audience":true})", "invalid type: boolean `true`, expected a string"},
      {R"(["d","c1"])", "invalid length 2, expected struct AuthConfig with 3 elements"},
      {R"("d")", "invalid type: string, expected struct AuthConfig"},
  };
  for (const auto& c : cases) {
    try {
      read_auth_config(host::parse_strict(c.json));
      ADD_FAILURE() << "accepted " << c.json;
    } catch (const host::JsonError& e) {
      EXPECT_EQ(std::string(e.what()), c.reason) << c.json;
    }
  }
  // A key given twice never reaches the reader: the message's JSON reader refuses it.
  EXPECT_THROW(host::parse_strict(R"({"config":{"domain":"a","domain":"b","clientId":"c"}})"), host::JsonError);
}

// A missing config is reported as a bad argument naming both the command and the key. A config
// with a missing field is refused with the reader's own message, prefixed in the same way.
TEST(AuthConfigReader, CommandRejectsMissingConfigBeforeRunning) {
  auto out = qvtest::call_command("login", host::Json::object());
  EXPECT_FALSE(out.ok);
  EXPECT_EQ(out.error, "invalid args `config` for command `login`: command login missing required key config");
  out = qvtest::call_command("refresh_access_token", host::Json{{"config", {{"domain", "d"}}}});
  EXPECT_EQ(out.error, "invalid args `config` for command `refresh_access_token`: missing field `clientId`");
}

}  // namespace
