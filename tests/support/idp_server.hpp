// A stand-in OAuth 2 / OpenID Connect identity provider on 127.0.0.1 over
// HTTPS, serving "/authorize", "/oauth/token" (authorization_code with PKCE,
// refresh_token with or without rotation) and "/userinfo" (bearer checked).
// Failures can be switched on.
//
// Its folder keeps what a restart must not lose, as a real tenant keeps it:
// the certificate authority and server certificate (test_ca.hpp), and in
// refresh-tokens.json the refresh tokens it issued with the user each belongs
// to. Started again on the same folder it serves under the same authority and
// accepts the refresh tokens it issued before.
#pragma once
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace qvtest {

struct IdpOptions {
  std::string client_id = "quillvane-test-client";
  int port = 0;              // 0: any free port
  bool rotate_refresh = true;  // a refresh answers a new refresh token and retires the old one
  bool issue_refresh = true;   // the code exchange answers a refresh token (offline access)
  // "/authorize" redirects at once instead of showing the sign-in page.
  bool auto_approve = false;
  // Put in front of every authorization code issued: a provider may use any
  // character in its codes ("|" included).
  std::string code_prefix;
  std::string user_sub = "auth0|quillvane-dev-user";
  std::string user_name = "Dev User";
  std::string user_email = "dev@example.com";
  // Told, in one sentence, what a developer running the provider should know:
  // a certificate or file made anew or set aside, a refresh token refused.
  // Never given a token. Called from the server's threads, with the
  // provider's lock held. qv_dev_idp prints it on standard error.
  std::function<void(const std::string&)> note;
};

struct CannedReply {
  int status = 200;
  std::string body;
  std::string content_type = "application/json";
  std::chrono::milliseconds delay{0};
};

class IdpServer {
 public:
  // Takes the certificates and issued refresh tokens kept in `dir` (making
  // what is missing or unusable) and starts listening.
  IdpServer(const std::filesystem::path& dir, IdpOptions options = {});
  ~IdpServer();
  IdpServer(const IdpServer&) = delete;
  IdpServer& operator=(const IdpServer&) = delete;

  int port() const;
  std::string domain() const;  // "127.0.0.1:<port>"
  const std::filesystem::path& ca_file() const;
  const IdpOptions& options() const;

  // Issues an authorization code as "/authorize" would after sign-in.
  std::string issue_code(const std::string& code_challenge, const std::string& redirect_uri);
  // A valid access token for "/userinfo".
  std::string issue_access_token();
  bool refresh_token_valid(const std::string& token) const;

  // Replaces every reply of that endpoint until cleared.
  void override_token(std::optional<CannedReply> reply);
  void override_userinfo(std::optional<CannedReply> reply);
  void set_rotate_refresh(bool rotate);
  void set_issue_refresh(bool issue);

  // What the last token request sent (form fields, decoded), and how many came.
  std::map<std::string, std::string> last_token_form() const;
  int token_requests() const;
  std::string last_authorization_header() const;

  void stop();

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace qvtest
