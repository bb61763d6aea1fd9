/*
 * Serves a local OAuth-style identity provider over HTTPS on 127.0.0.1. The flow runs /authorize
 * (a page, or immediate approval), then a one-time code bound to a PKCE challenge and redirect
 * URI, then /oauth/token for tokens or a refresh, then /userinfo for a known access token. Refresh
 * tokens are kept as hashes in a file under the given folder, so they survive restarts. Every map,
 * counter, option and canned reply in Impl is shared by server threads and test methods, and all
 * of it is guarded by mu.
 */
#include "support/idp_server.hpp"

#include <fmt/chrono.h>
#include <httplib.h>

#include <ctime>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <variant>

#include "host/crypto.hpp"
#include "host/fs_util.hpp"
#include "host/http_client.hpp"
#include "host/json.hpp"
#include "support/test_ca.hpp"

namespace qvtest {

namespace {

// 24 random bytes encode to 32 base64url characters.
std::string random_token(std::size_t bytes = 24) { return host::crypto::base64url(host::crypto::random_bytes(bytes)); }

// What a code was issued for. The token exchange must present the same redirect URI and a verifier
// whose hash matches challenge.
struct PendingCode {
  std::string challenge;
  std::string redirect_uri;
};

// An issued refresh token, known by its SHA-256 only: the file that keeps
// them across starts gives no one a session.
struct RefreshRecord {
  std::string sub;
  std::string issued;  // UTC, ISO 8601
};

// An /authorize request waiting for the user to press Continue. It is stored under a random id
// that the page posts back.
struct PendingSignIn {
  std::string redirect_uri;
  std::string state;
  std::string challenge;
};

bool loopback_redirect(const std::string& uri) {
  return uri.rfind("http://localhost:", 0) == 0 || uri.rfind("http://127.0.0.1:", 0) == 0;
}

// Covers the characters that matter in element text and double-quoted attributes. The configured
// user name and email reach the page only through it.
std::string html_escape(const std::string& s) {
  std::string out;
  for (char c : s) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out.push_back(c);
    }
  }
  return out;
}

}  // namespace

struct IdpServer::Impl {
  IdpOptions options;
  TestCertificates certs;
  std::unique_ptr<httplib::SSLServer> server;
  std::thread thread;
  int port = 0;

  // Guards all the maps, the counters, the recorded request data and both canned replies.
  mutable std::mutex mu;
  std::map<std::string, PendingCode> codes;
  std::map<std::string, PendingSignIn> sign_ins;
  std::map<std::string, std::string> access_tokens;      // token -> the user's subject
  std::map<std::string, RefreshRecord> refresh_tokens;   // SHA-256 (hex) of the token -> record
  std::filesystem::path tokens_file;
  std::optional<CannedReply> token_override, userinfo_override;
  // last_form, token_count and last_auth_header record incoming requests for tests to inspect.
  std::map<std::string, std::string> last_form;
  int token_count = 0;
  std::string last_auth_header;

  static void reply(httplib::Response& res, int status, const host::Json& body) {
    res.status = status;
    res.set_content(body.dump(), "application/json");
  }
  static void oauth_error(httplib::Response& res, int status, const std::string& error, const std::string& text) {
    reply(res, status, host::Json{{"error", error}, {"error_description", text}});
  }
  // False means no canned reply is set and the caller carries on with its real handling. A
  // positive delay makes the provider answer slowly.
  static bool canned(httplib::Response& res, const std::optional<CannedReply>& c) {
    if (!c) return false;
    if (c->delay.count() > 0) std::this_thread::sleep_for(c->delay);
    res.status = c->status;
    res.set_content(c->body, c->content_type.c_str());
    return true;
  }

  void tell(const std::string& text) const {
    if (options.note) options.note(text);
  }

  // Reads the refresh tokens issued before this start. A file that cannot be
  // used is kept aside and the provider starts with none.
  void load_refresh_tokens() {
    // Reads at most 64 MiB (64 << 20). A missing file is a normal first start and is not reported.
    auto read = host::fs::read_regular_file(tokens_file, 64 << 20);
    if (read.status == host::fs::RegularRead::Status::missing) return;
    std::string problem;
    if (read.status == host::fs::RegularRead::Status::not_regular) problem = "not a regular file";
    else if (read.status == host::fs::RegularRead::Status::failed) problem = read.error;
    else {
      try {
        host::Json doc = host::parse_strict(read.content);
        std::map<std::string, RefreshRecord> loaded;
        // Expects {"refresh_tokens":[{"sha256","sub","issued"}]}, where "issued" may be absent.
        // Entries go into a local map first, so one bad entry leaves refresh_tokens empty rather
        // than half loaded.
        for (const auto& entry : doc.at("refresh_tokens")) {
          const std::string hash = entry.at("sha256").get<std::string>();
          // A SHA-256 in hex is exactly 64 characters.
          if (hash.size() != 64) throw std::runtime_error("a hash is not 64 digits long");
          loaded[hash] = {entry.at("sub").get<std::string>(), entry.value("issued", "")};
        }
        refresh_tokens = std::move(loaded);
        return;
      } catch (const std::exception& e) {
        problem = std::string("not a list of issued refresh tokens: ") + e.what();
      }
    }
    // Moving the unusable file aside keeps its content, because the next save writes a new file at
    // tokens_file.
    auto kept = host::fs::keep_aside(tokens_file);
    std::string where = std::holds_alternative<std::filesystem::path>(kept)
                            ? "kept as " + std::get<std::filesystem::path>(kept).filename().string()
                            : "could not be moved aside: " + std::get<std::string>(kept);
    tell("started without the refresh tokens issued before: " + tokens_file.string() + " is unusable (" + problem +
         "; " + where + "), so the program's stored session is refused once and the user signs in again");
  }

  // Writes the issued refresh tokens (caller holds mu). When that fails they
  // are still accepted until the provider stops.
  void save_refresh_tokens() {
    host::Json list = host::Json::array();
    for (const auto& [hash, record] : refresh_tokens)
      list.push_back({{"sha256", hash}, {"sub", record.sub}, {"issued", record.issued}});
    host::Json doc = {{"refresh_tokens", list}};
    // The file holds only hashes, subjects and issue times. It is written atomically with mode
    // 0600.
    if (auto error = host::fs::write_file_atomic(tokens_file, doc.dump(2) + "\n", 0600))
      tell("cannot keep the issued refresh tokens in " + tokens_file.string() + " (" + *error +
           "); a restart of the provider will refuse them");
  }

  // Answers tokens for `sub`'s granted sign-in (caller holds mu).
  host::Json grant(bool with_refresh, const std::string& sub) {
    std::string access = random_token();
    // Lets /userinfo find the user from the bearer token. Entries are never removed, so an access
    // token stays valid until the provider stops, whatever expires_in says.
    access_tokens[access] = sub;
    host::Json out = host::Json::object();
    out["access_token"] = access;
    out["id_token"] = "header." + random_token(12) + ".signature";
    if (with_refresh) {
      std::string refresh = random_token(32);
      // Only the SHA-256 is stored. The raw refresh token exists only in this response.
      refresh_tokens[host::crypto::sha256_hex(refresh)] = {
          sub, fmt::format("{:%Y-%m-%dT%H:%M:%SZ}", fmt::gmtime(std::time(nullptr)))};
      out["refresh_token"] = refresh;
    }
    out["expires_in"] = 86400;
    out["token_type"] = "Bearer";
    out["scope"] = "openid profile email offline_access";
    return out;
  }

  // Checks run in order: client_id, response_type, PKCE S256 with a 43-character challenge
  // (base64url of a 32-byte digest without padding), then a loopback redirect. The first failure
  // answers 400.
  void authorize(const httplib::Request& req, httplib::Response& res) {
    auto p = [&](const char* name) { return req.get_param_value(name); };
    if (p("client_id") != options.client_id) return oauth_error(res, 400, "unauthorized_client", "Unknown client");
    if (p("response_type") != "code") return oauth_error(res, 400, "unsupported_response_type", "Only code");
    if (p("code_challenge_method") != "S256" || p("code_challenge").size() != 43)
      return oauth_error(res, 400, "invalid_request", "PKCE with S256 is required");
    if (!loopback_redirect(p("redirect_uri")))
      return oauth_error(res, 400, "invalid_request", "Callback URL mismatch");
    PendingSignIn pending{p("redirect_uri"), p("state"), p("code_challenge")};
    if (options.auto_approve) return approve(pending, res);
    // Only this random id goes into the page. The redirect URI, state and challenge stay on the
    // server.
    std::string id = random_token(12);
    {
      std::lock_guard lock(mu);
      sign_ins[id] = pending;
    }
    std::string page =
        "<!DOCTYPE html><html><head><meta charset=\"UTF-8\"><title>Sign in - Quillvane development identity "
        "provider</title><style>body{font-family:sans-serif;background:#0f172a;color:#f8fafc;display:flex;"
        "justify-content:center;align-items:center;min-height:100vh;margin:0}form{background:#1e293b;padding:2rem;"
        "border-radius:12px;text-align:center}button{background:#3b82f6;color:white;border:none;padding:.75rem 2rem;"
        "border-radius:8px;font-size:1rem;cursor:pointer}</style></head><body>"
        "<form method=\"post\" action=\"/authorize/approve\"><h1>Sign in</h1><p>Development identity provider: "
        "signs in as <b>" +
        html_escape(options.user_name) + "</b> (" + html_escape(options.user_email) +
        ").</p><input type=\"hidden\" name=\"request\" value=\"" + id +
        "\"><button id=\"sign-in\" type=\"submit\">Continue</button></form></body></html>";
    res.set_content(page, "text/html; charset=utf-8");
  }

  void approve(const PendingSignIn& pending, httplib::Response& res) {
    std::string code = options.code_prefix + random_token();
    {
      std::lock_guard lock(mu);
      codes[code] = {pending.challenge, pending.redirect_uri};
    }
    std::string location = pending.redirect_uri + "?code=" + host::http::form_encode(code) +
                           "&state=" + host::http::form_encode(pending.state);
    // The 302 sends the browser to the callback with the one-time code and the original state.
    res.status = 302;
    res.set_header("Location", location);
  }

  void token(const httplib::Request& req, httplib::Response& res) {
    std::unique_lock lock(mu);
    // Counted and recorded before any check, so tests also see rejected and canned requests.
    ++token_count;
    last_form.clear();
    for (const auto& [k, v] : req.params) last_form.emplace(k, v);
    auto over = token_override;
    if (over) {
      // The lock is released before canned(), so a delayed reply does not block other routes.
      lock.unlock();
      canned(res, over);
      return;
    }
    // A prefix test, so "application/x-www-form-urlencoded; charset=UTF-8" is also accepted.
    if (req.get_header_value("Content-Type").rfind("application/x-www-form-urlencoded", 0) != 0)
      return oauth_error(res, 400, "invalid_request", "Form body required");
    auto p = [&](const char* name) { return req.get_param_value(name); };
    if (p("client_id") != options.client_id) return oauth_error(res, 401, "invalid_client", "Unknown client");
    const std::string grant_type = p("grant_type");
    if (grant_type == "authorization_code") {
      auto it = codes.find(p("code"));
      if (it == codes.end()) return oauth_error(res, 403, "invalid_grant", "Invalid authorization code");
      PendingCode pending = it->second;
      codes.erase(it);  // single use, whatever follows
      if (pending.redirect_uri != p("redirect_uri"))
        return oauth_error(res, 403, "invalid_grant", "Redirect URI mismatch");
      // Recomputes the S256 challenge, base64url(SHA-256(verifier)), and compares it with the
      // challenge stored at approval.
      auto digest = host::crypto::sha256(p("code_verifier"));
      std::string challenge = host::crypto::base64url(
          std::string_view(reinterpret_cast<const char*>(digest.data()), digest.size()));
      if (challenge != pending.challenge) return oauth_error(res, 403, "invalid_grant", "Failed to verify code verifier");
      // A refresh token is included only when issue_refresh is on, and only then is the file
      // rewritten (still under mu).
      host::Json tokens = grant(options.issue_refresh, options.user_sub);
      if (options.issue_refresh) save_refresh_tokens();
      return reply(res, 200, tokens);
    }
    if (grant_type == "refresh_token") {
      // Looked up by hash, because raw refresh tokens are never kept.
      auto it = refresh_tokens.find(host::crypto::sha256_hex(p("refresh_token")));
      if (it == refresh_tokens.end()) {
        // The program says nothing when its stored session is refused, so the
        // developer hears it here.
        tell("refused an unknown or already used refresh token: the program's session ends and its user signs in "
             "again");
        return oauth_error(res, 403, "invalid_grant", "Unknown or invalid refresh token.");
      }
      const std::string sub = it->second.sub;
      // With rotation the presented token is erased and a new one is returned. Without it, the
      // same token stays valid and no new refresh token is given.
      if (options.rotate_refresh) refresh_tokens.erase(it);
      host::Json tokens = grant(options.rotate_refresh, sub);
      if (options.rotate_refresh) save_refresh_tokens();
      return reply(res, 200, tokens);
    }
    // Reached for any other grant_type, including an empty one.
    oauth_error(res, 400, "unsupported_grant_type", "Unsupported grant type");
  }

  void userinfo(const httplib::Request& req, httplib::Response& res) {
    std::unique_lock lock(mu);
    // Recorded even when a canned reply answers, so tests can check what the client sent.
    last_auth_header = req.get_header_value("Authorization");
    auto over = userinfo_override;
    std::string auth = last_auth_header;
    std::optional<std::string> sub;
    if (auth.rfind("Bearer ", 0) == 0)
      if (auto it = access_tokens.find(auth.substr(7)); it != access_tokens.end()) sub = it->second;
    // The lock is released before a possibly delayed canned reply.
    lock.unlock();
    if (canned(res, over)) return;
    if (!sub) {
      res.status = 401;
      res.set_header("WWW-Authenticate", "Bearer error=\"invalid_token\"");
      res.set_content("Unauthorized", "text/plain");
      return;
    }
    // Only sub comes from the token. The rest of the profile comes from options.
    reply(res, 200,
          host::Json{{"sub", *sub},
                     {"name", options.user_name},
                     {"email", options.user_email},
                     {"email_verified", true},
                     {"picture", "https://example.com/avatar.png"},
                     {"updated_at", "2026-01-01T00:00:00.000Z"}});
  }
};

// Options, certificates, the tokens file and the stored tokens are all set up before the TLS
// server exists. Any failing step throws before anything listens.
IdpServer::IdpServer(const std::filesystem::path& dir, IdpOptions options) : impl_(std::make_unique<Impl>()) {
  impl_->options = std::move(options);
  impl_->certs = keep_certificates(dir, impl_->options.note);
  impl_->tokens_file = dir / "refresh-tokens.json";
  impl_->load_refresh_tokens();
  impl_->server = std::make_unique<httplib::SSLServer>(impl_->certs.server_cert.c_str(),
                                                       impl_->certs.server_key.c_str());
  if (!impl_->server->is_valid()) throw std::runtime_error("identity provider: TLS setup failed");
  // Handlers capture the raw Impl pointer. The destructor's stop() joins the serving thread before
  // impl_ is destroyed, so no handler outlives it.
  auto* impl = impl_.get();
  impl->server->Get("/authorize", [impl](const httplib::Request& q, httplib::Response& r) { impl->authorize(q, r); });
  // Removes the pending sign-in, so each page's form works once. Unknown ids get 400.
  impl->server->Post("/authorize/approve", [impl](const httplib::Request& q, httplib::Response& r) {
    PendingSignIn pending;
    {
      std::lock_guard lock(impl->mu);
      auto it = impl->sign_ins.find(q.get_param_value("request"));
      if (it == impl->sign_ins.end()) return Impl::oauth_error(r, 400, "invalid_request", "Unknown sign-in");
      pending = it->second;
      impl->sign_ins.erase(it);
    }
    impl->approve(pending, r);
  });
  impl->server->Post("/oauth/token", [impl](const httplib::Request& q, httplib::Response& r) { impl->token(q, r); });
  impl->server->Get("/userinfo", [impl](const httplib::Request& q, httplib::Response& r) { impl->userinfo(q, r); });
  // A configured port must be free or construction throws. A port of 0 or less takes any free port
  // on 127.0.0.1.
  if (impl->options.port > 0) {
    if (!impl->server->bind_to_port("127.0.0.1", impl->options.port))
      throw std::runtime_error("identity provider: port " + std::to_string(impl->options.port) + " is taken");
    impl->port = impl->options.port;
  } else {
    impl->port = impl->server->bind_to_any_port("127.0.0.1");
    if (impl->port <= 0) throw std::runtime_error("identity provider: no port");
  }
  impl->thread = std::thread([impl] { impl->server->listen_after_bind(); });
  // A stop() before the loop runs would be lost and leave the thread serving.
  for (int i = 0; !impl->server->is_running(); ++i) {
    // Gives up after about 5000 polls of 1 ms each. It stops and joins the thread before throwing,
    // so no thread is left running.
    if (i == 5000) {
      impl->server->stop();
      impl->thread.join();
      throw std::runtime_error("identity provider: the server did not start");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

IdpServer::~IdpServer() { stop(); }

// A second call only repeats server->stop(), because the thread is no longer joinable.
void IdpServer::stop() {
  if (impl_->server) impl_->server->stop();
  if (impl_->thread.joinable()) impl_->thread.join();
}

int IdpServer::port() const { return impl_->port; }
std::string IdpServer::domain() const { return "127.0.0.1:" + std::to_string(impl_->port); }
const std::filesystem::path& IdpServer::ca_file() const { return impl_->certs.ca_cert; }
const IdpOptions& IdpServer::options() const { return impl_->options; }

// Lets a test skip the browser step. The code is redeemed exactly like one made by approve.
std::string IdpServer::issue_code(const std::string& code_challenge, const std::string& redirect_uri) {
  std::string code = impl_->options.code_prefix + random_token();
  std::lock_guard lock(impl_->mu);
  impl_->codes[code] = {code_challenge, redirect_uri};
  return code;
}

// Bound to options.user_sub, so /userinfo accepts it at once.
std::string IdpServer::issue_access_token() {
  std::string token = random_token();
  std::lock_guard lock(impl_->mu);
  impl_->access_tokens[token] = impl_->options.user_sub;
  return token;
}

// Checked by hash. A token removed by rotation reports false.
bool IdpServer::refresh_token_valid(const std::string& token) const {
  std::lock_guard lock(impl_->mu);
  return impl_->refresh_tokens.count(host::crypto::sha256_hex(token)) > 0;
}

// nullopt restores normal handling of the route.
void IdpServer::override_token(std::optional<CannedReply> reply) {
  std::lock_guard lock(impl_->mu);
  impl_->token_override = std::move(reply);
}
void IdpServer::override_userinfo(std::optional<CannedReply> reply) {
  std::lock_guard lock(impl_->mu);
  impl_->userinfo_override = std::move(reply);
}
// Read by token() under mu, so the change applies from the next token request.
void IdpServer::set_rotate_refresh(bool rotate) {
  std::lock_guard lock(impl_->mu);
  impl_->options.rotate_refresh = rotate;
}
void IdpServer::set_issue_refresh(bool issue) {
  std::lock_guard lock(impl_->mu);
  impl_->options.issue_refresh = issue;
}
// Returns a copy taken under the lock.
std::map<std::string, std::string> IdpServer::last_token_form() const {
  std::lock_guard lock(impl_->mu);
  return impl_->last_form;
}
int IdpServer::token_requests() const {
  std::lock_guard lock(impl_->mu);
  return impl_->token_count;
}
std::string IdpServer::last_authorization_header() const {
  std::lock_guard lock(impl_->mu);
  return impl_->last_auth_header;
}

}  // namespace qvtest
