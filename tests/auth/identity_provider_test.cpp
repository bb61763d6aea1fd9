// The token, user-info and logout commands against the stand-in identity
// provider over real HTTPS on 127.0.0.1.
#include <gtest/gtest.h>

#include <httplib.h>

#include <future>
#include <thread>

#include "auth_fixture.hpp"
#include "host/fs_util.hpp"
#include "host/http_client.hpp"
#include "src/auth/auth_env.hpp"
#include "src/auth/auth_store.hpp"
#include "src/auth/pkce.hpp"
#include "support/idp_server.hpp"

namespace {

using namespace std::chrono_literals;
using namespace quillvane::auth;
using qvtest::call_command;

// Fixed redirect used by prepare_login; the provider must see the same one again at exchange.
const std::string kRedirect = "http://localhost:8000/callback";

class IdpTest : public qvtest::AuthTest {
 protected:
  void SetUp() override {
    AuthTest::SetUp();
    // Each provider gets its own folder under the fixture's temporary directory.
    idp_ = std::make_unique<qvtest::IdpServer>(dir_.path() / "idp");
    // Trusted the way a user adds a private CA; verification stays on.
    ::setenv(host::http::kExtraCaEnv, idp_->ca_file().c_str(), 1);
  }
  void TearDown() override {
    // The server stops before the base TearDown resets the auth environment and unsets the CA
    // variable.
    idp_.reset();
    AuthTest::TearDown();
  }

  // The config object the commands take, naming the provider's domain and client id.
  host::Json config() const { return {{"domain", idp_->domain()}, {"clientId", idp_->options().client_id}}; }

  // A finished login: the verifier stored and a code the provider will take.
  std::string prepare_login() {
    std::string verifier = make_code_verifier();
    host::CommandMessage m;
    EXPECT_FALSE(set_auth_value(m, kVerifierKey, verifier).has_value());
    // The provider gets the challenge derived from the stored verifier; the result has the
    // "code|redirect" text form the exchange accepts.
    return idp_->issue_code(code_challenge(verifier), kRedirect) + "|" + kRedirect;
  }
  // Passes code_and_redirect as given, so cases can send a text, a record or something malformed.
  qvtest::CommandOutcome exchange(const host::Json& code_and_redirect) {
    return call_command("exchange_code_for_tokens", {{"config", config()}, {"codeAndRedirect", code_and_redirect}});
  }
  qvtest::CommandOutcome refresh() { return call_command("refresh_access_token", {{"config", config()}}); }
  std::optional<std::string> stored_refresh() {
    auto found = creds_->get(kCredentialService, kCredentialAccount);
    if (found.status != host::SecretLookup::Status::Found) return std::nullopt;
    return found.value;
  }
  // Uses a fresh message each time; the data_dir hook ignores it.
  bool verifier_stored() {
    host::CommandMessage m;
    return get_auth_value(m, kVerifierKey).value.has_value();
  }

  std::unique_ptr<qvtest::IdpServer> idp_;
};

TEST_F(IdpTest, ExchangeAnswersTokensAndKeepsTheRefreshTokenInTheCredentialStore) {
  std::string login = prepare_login();
  auto out = exchange(login);
  ASSERT_TRUE(out.ok) << out.error;
  std::vector<std::string> keys;
  for (auto it = out.value.begin(); it != out.value.end(); ++it) keys.push_back(it.key());
  // The answer's members appear in this fixed order.
  EXPECT_EQ(keys, (std::vector<std::string>{"accessToken", "idToken", "refreshToken", "expiresIn", "tokenType", "scope"}));
  EXPECT_EQ(out.value["expiresIn"], 86400);
  EXPECT_EQ(out.value["tokenType"], "Bearer");
  std::string refresh_token = out.value["refreshToken"];
  EXPECT_EQ(stored_refresh(), refresh_token);
  // A successful exchange removes the stored verifier.
  EXPECT_FALSE(verifier_stored());
  EXPECT_FALSE(read_store_file().contains("refresh_token"));
  // Checks the raw file text too, so the token is not stored under another key either.
  EXPECT_EQ(host::fs::read_file(store_file()).value_or("").find(refresh_token), std::string::npos);

  auto form = idp_->last_token_form();
  EXPECT_EQ(form["grant_type"], "authorization_code");
  EXPECT_EQ(form["client_id"], idp_->options().client_id);
  EXPECT_EQ(form["code"], login.substr(0, login.find('|')));
  EXPECT_EQ(form["redirect_uri"], kRedirect);
  // The provider received the 128-character verifier made by make_code_verifier.
  EXPECT_EQ(form["code_verifier"].size(), 128u);

  // The same login result again: the verifier is gone.
  EXPECT_EQ(exchange(login).error, "PKCE verifier not found");
}

// Sign-in from the authorization page to the tokens, the provider choosing
// codes with "|" and a blank in them: the browser signs in at the stand-in
// provider over HTTPS, follows its redirect to the listener and hands the
// address back as the success page does; the page passes login's answer
// unchanged to the exchange.
TEST_F(IdpTest, CodeWithABarGoesWholeFromLoginThroughTheExchange) {
  qvtest::IdpOptions options;
  // auto_approve makes the provider answer /authorize with a redirect at once, and the prefix puts
  // "|" and a blank into every code.
  options.auto_approve = true;
  options.code_prefix = "x|y |";
  idp_ = std::make_unique<qvtest::IdpServer>(dir_.path() / "idp-bar", options);
  ::setenv(host::http::kExtraCaEnv, idp_->ca_file().c_str(), 1);

  auth_env().max_looks = 1500;  // a loaded machine must not time the attempt out
  // What the browser saw: "" when it handed the address back.
  auto browsed = std::make_shared<std::promise<std::string>>();
  browser_ = [this, browsed](const std::string& auth_url) -> std::optional<std::string> {
    std::thread([auth_url, browsed, port = idp_->port(), ca = idp_->ca_file().string()] {
      httplib::SSLClient provider("127.0.0.1", port);
      provider.set_ca_cert_path(ca.c_str());
      provider.enable_server_certificate_verification(true);
      // Sends only the path and query, from "/authorize" on, to the provider's own port.
      auto approved = provider.Get(auth_url.substr(auth_url.find("/authorize")));
      if (!approved || approved->status != 302) return browsed->set_value("the provider did not redirect");
      std::string back = approved->get_header_value("Location");
      std::string authority = back.substr(7, back.find('/', 7) - 7);  // after "http://"
      // The port after the colon, 5123 in that example.
      std::uint16_t listener = std::uint16_t(std::stoi(authority.substr(authority.find(':') + 1)));
      // The target is what follows the authority, "/callback?code=..." in the example; the reply
      // must be the success page.
      auto page = qvtest::exchange_raw(listener, qvtest::http_get(back.substr(7 + authority.size()), {{"Host", authority}}));
      if (!page || page->find("Authentication Successful!") == std::string::npos)
        return browsed->set_value("no success page");
      // A second request hands the full redirect address back under Full-Url, as the success page
      // does; its reply is not checked.
      qvtest::exchange_raw(listener, qvtest::http_get("/cb", {{"Host", authority}, {"Full-Url", back}}));
      browsed->set_value("");
    }).detach();
    return std::nullopt;
  };
  auto browser_done = browsed->get_future();
  auto login = call_command("login", {{"config", config()}});
  // The browser thread's outcome is checked first, so its failure text shows before login's
  // result.
  ASSERT_EQ(browser_done.wait_for(30s), std::future_status::ready);
  EXPECT_EQ(browser_done.get(), "");
  ASSERT_TRUE(login.ok) << login.error;
  ASSERT_TRUE(login.value.is_object()) << login.value.dump();
  std::string code = login.value.value("code", "");
  EXPECT_TRUE(code.starts_with("x|y |")) << "the code was not carried whole";
  // The listener used the first configured port.
  EXPECT_EQ(login.value.value("redirectUri", ""),
            "http://localhost:" + std::to_string(auth_env().ports[0]) + "/callback");

  // login's answer object goes unchanged into codeAndRedirect.
  auto tokens = call_command("exchange_code_for_tokens", {{"config", config()}, {"codeAndRedirect", login.value}});
  ASSERT_TRUE(tokens.ok) << tokens.error;
  EXPECT_EQ(tokens.value["tokenType"], "Bearer");
  EXPECT_EQ(stored_refresh(), tokens.value["refreshToken"].get<std::string>());
  auto form = idp_->last_token_form();
  // The provider received the whole code, bars and blank included.
  EXPECT_EQ(form["code"], code);
  EXPECT_EQ(form["redirect_uri"], login.value["redirectUri"]);
  EXPECT_FALSE(verifier_stored());
}

TEST_F(IdpTest, ExchangeRefusals) {
  // sent says whether a token request should reach the provider; every case here is refused before
  // any request.
  struct Case {
    const char* what;
    host::Json code_and_redirect;
    bool store_verifier;
    std::string answer;
    bool sent;
  } cases[] = {
      {"no bar", "abc", true, "Invalid code and redirect format", false},
      {"two bars", "a|b|c", true, "Invalid code and redirect format", false},
      {"no verifier", "a|" + kRedirect, false, "PKCE verifier not found", false},
      {"record without a code", {{"redirectUri", kRedirect}}, true,
       "invalid args `codeAndRedirect` for command `exchange_code_for_tokens`: missing field `code`", false},
      {"record without a redirect URI", {{"code", "a|b"}}, true,
       "invalid args `codeAndRedirect` for command `exchange_code_for_tokens`: missing field `redirectUri`", false},
      {"code not a text", {{"code", 7}, {"redirectUri", kRedirect}}, true,
       "invalid args `codeAndRedirect` for command `exchange_code_for_tokens`: invalid type: integer `7`, expected "
       "a string",
       false},
      {"neither text nor record", host::Json::array({"a", kRedirect}), true,
       "invalid args `codeAndRedirect` for command `exchange_code_for_tokens`: invalid type: sequence, expected a "
       "string or struct CodeAndRedirect",
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    host::CommandMessage m;
    if (c.store_verifier) ASSERT_FALSE(set_auth_value(m, kVerifierKey, "v").has_value());
    else delete_auth_value(m, kVerifierKey);
    int before = idp_->token_requests();
    EXPECT_EQ(exchange(c.code_and_redirect).error, c.answer);
    // The change in token_requests shows whether this case reached the provider.
    EXPECT_EQ(idp_->token_requests() - before, c.sent ? 1 : 0);
    // Format and argument errors leave a stored verifier in place; without one, none appears.
    EXPECT_EQ(verifier_stored(), c.store_verifier) << "the verifier must stay when the format is wrong";
  }
}

TEST_F(IdpTest, ProviderRefusesAReusedCodeOrAWrongVerifier) {
  std::string login = prepare_login();
  // The first exchange spends the code and the verifier.
  ASSERT_TRUE(exchange(login).ok);
  host::CommandMessage m;
  // A fresh verifier gets the exchange past the local check, so the provider itself refuses the
  // reused code.
  ASSERT_FALSE(set_auth_value(m, kVerifierKey, make_code_verifier()).has_value());
  EXPECT_EQ(exchange(login).error,
            R"(Token exchange failed: {"error":"invalid_grant","error_description":"Invalid authorization code"})");
  // The code is bound to a different verifier's challenge, so the stored random one cannot match.
  std::string code = idp_->issue_code(code_challenge("a-different-verifier"), kRedirect);
  ASSERT_FALSE(set_auth_value(m, kVerifierKey, make_code_verifier()).has_value());
  EXPECT_EQ(exchange(code + "|" + kRedirect).error,
            R"(Token exchange failed: {"error":"invalid_grant","error_description":"Failed to verify code verifier"})");
  // A refused exchange also removes the verifier.
  EXPECT_FALSE(verifier_stored());
}

TEST_F(IdpTest, BadTokenReplies) {
  // Placed in every reply body so the test can check that no error text repeats it.
  const std::string secret = "SECRET-ACCESS-TOKEN";
  struct Case {
    const char* what;
    qvtest::CannedReply reply;
    std::string exchange_answer;  // "" for success
    std::string refresh_answer;
  } cases[] = {
      {"expires_in a string",
       {200, R"({"access_token":")" + secret + R"(","expires_in":"3600","token_type":"Bearer"})"},
       "Failed to parse token response: invalid type: string, expected u64",
       "Failed to parse token response: error decoding response body: invalid type: string, expected u64"},
      {"expires_in negative",
       {200, R"({"access_token":")" + secret + R"(","expires_in":-1,"token_type":"Bearer"})"},
       "Failed to parse token response: invalid value: integer `-1`, expected u64",
       "Failed to parse token response: error decoding response body: invalid value: integer `-1`, expected u64"},
      {"no access token", {200, R"({"expires_in":1,"token_type":"Bearer"})"},
       "Failed to parse token response: missing field `access_token`",
       "Failed to parse token response: error decoding response body: missing field `access_token`"},
      {"member twice",
       {200, R"({"access_token":")" + secret + R"(","access_token":"x","expires_in":1,"token_type":"Bearer"})"},
       "Failed to parse token response: duplicate field `access_token`",
       "Failed to parse token response: error decoding response body: duplicate field `access_token`"},
      {"not JSON", {200, "<html>" + secret + "</html>", "text/html"},
       "Failed to parse token response: invalid JSON at byte 1",
       "Failed to parse token response: error decoding response body: invalid JSON at byte 1"},
      {"text after the object",
       {200, R"({"access_token":")" + secret + R"(","expires_in":1,"token_type":"Bearer"} x)"},
       "Failed to parse token response: invalid JSON at byte 77",
       "Failed to parse token response: error decoding response body: invalid JSON at byte 77"},
      {"provider error", {403, R"({"error":"invalid_grant","error_description":"Unknown or invalid refresh token."})"},
       R"(Token exchange failed: {"error":"invalid_grant","error_description":"Unknown or invalid refresh token."})",
       R"(Token refresh failed: {"error":"invalid_grant","error_description":"Unknown or invalid refresh token."})"},
      {"provider error that is not UTF-8", {502, "bad \xFF\xC3 gateway", "text/plain"},
       "Token exchange failed: bad \xEF\xBF\xBD\xEF\xBF\xBD gateway",
       "Token refresh failed: bad \xEF\xBF\xBD\xEF\xBF\xBD gateway"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A known refresh token makes refresh send a request and lets the test see it survive the
    // failure.
    ASSERT_FALSE(creds_->set(kCredentialService, kCredentialAccount, "kept-rt").has_value());
    idp_->override_token(c.reply);
    // prepare_login stores a verifier each round because the previous exchange removed it.
    auto ex = exchange(prepare_login());
    EXPECT_EQ(ex.error, c.exchange_answer);
    EXPECT_EQ(ex.error.find(secret), std::string::npos);
    EXPECT_FALSE(verifier_stored());
    auto rf = refresh();
    // Refresh reports the same faults with its own prefix, adding "error decoding response body"
    // for parse failures.
    EXPECT_EQ(rf.error, c.refresh_answer);
    EXPECT_EQ(stored_refresh(), "kept-rt");
    // Clearing the canned reply restores the provider's normal token handling.
    idp_->override_token(std::nullopt);
  }
}

TEST_F(IdpTest, ReplyWithExtrasAndWithoutRefreshToken) {
  idp_->override_token(qvtest::CannedReply{
      200, R"({"access_token":"at","expires_in":60,"token_type":"Bearer","id_token":null,"vendor_field":{"a":1}})"});
  auto out = exchange(prepare_login());
  ASSERT_TRUE(out.ok) << out.error;
  // Unknown members are dropped, a null id_token stays null, and absent members answer null in the
  // fixed order.
  EXPECT_EQ(out.value.dump(),
            R"({"accessToken":"at","idToken":null,"refreshToken":null,"expiresIn":60,"tokenType":"Bearer","scope":null})");
  // With no refresh token in the reply, nothing is stored.
  EXPECT_FALSE(stored_refresh().has_value());
}

TEST_F(IdpTest, RefreshWithAndWithoutRotation) {
  ASSERT_TRUE(exchange(prepare_login()).ok);
  std::string first = *stored_refresh();

  // Rotation: a new token replaces the stored one, and the old one is dead.
  auto out = refresh();
  ASSERT_TRUE(out.ok) << out.error;
  std::string second = out.value["refreshToken"];
  EXPECT_NE(second, first);
  EXPECT_EQ(stored_refresh(), second);
  // The provider no longer accepts the rotated-out token.
  EXPECT_FALSE(idp_->refresh_token_valid(first));
  auto form = idp_->last_token_form();
  EXPECT_EQ(form["grant_type"], "refresh_token");
  // The refresh request carries the token stored by the exchange.
  EXPECT_EQ(form["refresh_token"], first);
  EXPECT_EQ(form["client_id"], idp_->options().client_id);

  // No rotation: the reply carries none and the stored token stays.
  idp_->set_rotate_refresh(false);
  out = refresh();
  ASSERT_TRUE(out.ok) << out.error;
  EXPECT_EQ(out.value["refreshToken"], nullptr);
  EXPECT_EQ(stored_refresh(), second);
  // The kept token still works for a further refresh.
  EXPECT_TRUE(refresh().ok);
}

TEST_F(IdpTest, RefreshWithNothingStoredSendsNothing) {
  int before = idp_->token_requests();
  // The missing token is found locally, so no request is counted.
  EXPECT_EQ(refresh().error, "Refresh token not found");
  EXPECT_EQ(idp_->token_requests(), before);
}

TEST_F(IdpTest, RequestFailures) {
  ASSERT_FALSE(creds_->set(kCredentialService, kCredentialAccount, "rt").has_value());
  // An untrusted certificate is a failed request: verification is never off.
  ::unsetenv(host::http::kExtraCaEnv);
  // Without the CA the certificate cannot be verified, so each command reports a request failure.
  auto ex = exchange(prepare_login());
  EXPECT_TRUE(ex.error.starts_with("Token exchange request failed: ")) << ex.error;
  // The verifier is removed even though the request failed.
  EXPECT_FALSE(verifier_stored());
  EXPECT_TRUE(refresh().error.starts_with("Token refresh request failed: "));
  auto ui = call_command("get_user_info", {{"accessToken", "t"}, {"domain", idp_->domain()}});
  EXPECT_TRUE(ui.error.starts_with("error sending request: ")) << ui.error;
  // A failed refresh leaves the stored token alone.
  EXPECT_EQ(stored_refresh(), "rt");

  // Nothing listening.
  ::setenv(host::http::kExtraCaEnv, idp_->ca_file().c_str(), 1);
  // free_ports closed this port, so nothing listens there and the connection fails.
  std::string closed = "127.0.0.1:" + std::to_string(qvtest::free_ports(1)[0]);
  auto out = call_command("refresh_access_token", {{"config", {{"domain", closed}, {"clientId", "c"}}}});
  EXPECT_TRUE(out.error.starts_with("Token refresh request failed: error sending request: ")) << out.error;
}

TEST(HttpClient, StalledServerHitsTheTimeLimit) {
  qvtest::TempDir dir;
  qvtest::IdpServer idp(dir.path());
  ::setenv(host::http::kExtraCaEnv, idp.ca_file().c_str(), 1);
  // The canned reply is delayed 1500 ms, well past the 300 ms total limit.
  idp.override_token(qvtest::CannedReply{200, "{}", "application/json", 1500ms});
  host::http::Request req;
  req.method = "POST";
  req.url = "https://" + idp.domain() + "/oauth/token";
  req.total_timeout = 300ms;
  auto start = std::chrono::steady_clock::now();
  auto result = host::http::perform(req);
  EXPECT_FALSE(result.response.has_value());
  // Finishing under 1400 ms shows the client gave up before the delayed reply could arrive.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 1400ms);
  EXPECT_TRUE(result.error.starts_with("error sending request: ")) << result.error;
  ::unsetenv(host::http::kExtraCaEnv);
  // The defaults are 10 s to connect and 30 s in total.
  EXPECT_EQ(host::http::kDefaultConnectTimeout, std::chrono::seconds(10));
  EXPECT_EQ(host::http::kDefaultTotalTimeout, std::chrono::seconds(30));
}

TEST_F(IdpTest, UserInfo) {
  std::string token = idp_->issue_access_token();
  auto out = call_command("get_user_info", {{"accessToken", token}, {"domain", idp_->domain()}});
  ASSERT_TRUE(out.ok) << out.error;
  // Claims map to camelCase members, email_verified to emailVerified.
  EXPECT_EQ(out.value.dump(),
            R"({"sub":"auth0|quillvane-dev-user","name":"Dev User","email":"dev@example.com","emailVerified":true,"picture":"https://example.com/avatar.png"})");
  // The access token travels in a Bearer authorization header.
  EXPECT_EQ(idp_->last_authorization_header(), "Bearer " + token);

  struct Case {
    const char* what;
    std::optional<qvtest::CannedReply> reply;
    std::string access_token;
    std::string answer;  // the answer's JSON, or the error text
    bool ok;
  } cases[] = {
      {"expired token", std::nullopt, "expired", "Failed to get user info: 401 Unauthorized", false},
      {"only sub", qvtest::CannedReply{200, R"({"sub":"u1"})"}, token,
       R"({"sub":"u1","name":null,"email":null,"emailVerified":null,"picture":null})", true},
      {"email not verified, extra claims", qvtest::CannedReply{200, R"({"sub":"u1","email_verified":false,"nickname":"n","locale":"en"})"},
       token, R"({"sub":"u1","name":null,"email":null,"emailVerified":false,"picture":null})", true},
      {"no sub", qvtest::CannedReply{200, R"({"name":"x"})"}, token, "error decoding response body: missing field `sub`",
       false},
      {"not JSON", qvtest::CannedReply{200, "nope", "text/plain"}, token,
       "error decoding response body: invalid JSON at byte 2", false},
      {"server error", qvtest::CannedReply{500, "boom"}, token, "Failed to get user info: 500 Internal Server Error",
       false},
  };
  // A nullopt reply keeps the provider's normal user-info handling, which answers 401 for the
  // "expired" token; absent optional claims come back null and unknown ones are dropped.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    idp_->override_userinfo(c.reply);
    auto r = call_command("get_user_info", {{"accessToken", c.access_token}, {"domain", idp_->domain()}});
    EXPECT_EQ(r.ok, c.ok);
    EXPECT_EQ(r.ok ? r.value.dump() : r.error, c.answer);
  }
  // Without domain the arguments are refused before any request.
  auto missing = call_command("get_user_info", {{"accessToken", token}});
  EXPECT_EQ(missing.error, "invalid args `domain` for command `get_user_info`: command get_user_info missing required key domain");
}

TEST_F(IdpTest, LogoutEndsTheSession) {
  // Logs in and refreshes so a rotated token is stored before logout.
  ASSERT_TRUE(exchange(prepare_login()).ok);
  ASSERT_TRUE(refresh().ok);
  auto out = call_command("logout", host::Json::object());
  EXPECT_EQ(out.value, host::Json(nullptr));
  // After logout the refresh token is no longer found locally.
  EXPECT_EQ(refresh().error, "Refresh token not found");
  auto file = read_store_file();
  // None of the three auth keys stays in the file.
  for (const char* key : {"refresh_token", "pkce_verifier", "oauth_state"}) EXPECT_FALSE(file.contains(key)) << key;
}

}  // namespace
