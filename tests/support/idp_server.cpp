#include "support/idp_server.hpp"

#include <httplib.h>

#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>

#include "host/crypto.hpp"
#include "host/http_client.hpp"
#include "host/json.hpp"
#include "support/test_ca.hpp"

namespace qvtest {

namespace {

std::string random_token(std::size_t bytes = 24) { return host::crypto::base64url(host::crypto::random_bytes(bytes)); }

struct PendingCode {
  std::string challenge;
  std::string redirect_uri;
};

struct PendingSignIn {
  std::string redirect_uri;
  std::string state;
  std::string challenge;
};

bool loopback_redirect(const std::string& uri) {
  return uri.rfind("http://localhost:", 0) == 0 || uri.rfind("http://127.0.0.1:", 0) == 0;
}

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

  mutable std::mutex mu;
  std::map<std::string, PendingCode> codes;
  std::map<std::string, PendingSignIn> sign_ins;
  std::set<std::string> access_tokens;
  std::set<std::string> refresh_tokens;
  std::optional<CannedReply> token_override, userinfo_override;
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
  static bool canned(httplib::Response& res, const std::optional<CannedReply>& c) {
    if (!c) return false;
    if (c->delay.count() > 0) std::this_thread::sleep_for(c->delay);
    res.status = c->status;
    res.set_content(c->body, c->content_type.c_str());
    return true;
  }

  // Answers tokens for a granted sign-in (caller holds mu).
  host::Json grant(bool with_refresh) {
    std::string access = random_token();
    access_tokens.insert(access);
    host::Json out = host::Json::object();
    out["access_token"] = access;
    out["id_token"] = "header." + random_token(12) + ".signature";
    if (with_refresh) {
      std::string refresh = random_token(32);
      refresh_tokens.insert(refresh);
      out["refresh_token"] = refresh;
    }
    out["expires_in"] = 86400;
    out["token_type"] = "Bearer";
    out["scope"] = "openid profile email offline_access";
    return out;
  }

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
    res.status = 302;
    res.set_header("Location", location);
  }

  void token(const httplib::Request& req, httplib::Response& res) {
    std::unique_lock lock(mu);
    ++token_count;
    last_form.clear();
    for (const auto& [k, v] : req.params) last_form.emplace(k, v);
    auto over = token_override;
    if (over) {
      lock.unlock();
      canned(res, over);
      return;
    }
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
      auto digest = host::crypto::sha256(p("code_verifier"));
      std::string challenge = host::crypto::base64url(
          std::string_view(reinterpret_cast<const char*>(digest.data()), digest.size()));
      if (challenge != pending.challenge) return oauth_error(res, 403, "invalid_grant", "Failed to verify code verifier");
      return reply(res, 200, grant(options.issue_refresh));
    }
    if (grant_type == "refresh_token") {
      auto it = refresh_tokens.find(p("refresh_token"));
      if (it == refresh_tokens.end()) return oauth_error(res, 403, "invalid_grant", "Unknown or invalid refresh token.");
      if (options.rotate_refresh) refresh_tokens.erase(it);
      return reply(res, 200, grant(options.rotate_refresh));
    }
    oauth_error(res, 400, "unsupported_grant_type", "Unsupported grant type");
  }

  void userinfo(const httplib::Request& req, httplib::Response& res) {
    std::unique_lock lock(mu);
    last_auth_header = req.get_header_value("Authorization");
    auto over = userinfo_override;
    std::string auth = last_auth_header;
    bool ok = auth.rfind("Bearer ", 0) == 0 && access_tokens.count(auth.substr(7)) > 0;
    lock.unlock();
    if (canned(res, over)) return;
    if (!ok) {
      res.status = 401;
      res.set_header("WWW-Authenticate", "Bearer error=\"invalid_token\"");
      res.set_content("Unauthorized", "text/plain");
      return;
    }
    reply(res, 200,
          host::Json{{"sub", options.user_sub},
                     {"name", options.user_name},
                     {"email", options.user_email},
                     {"email_verified", true},
                     {"picture", "https://example.com/avatar.png"},
                     {"updated_at", "2026-01-01T00:00:00.000Z"}});
  }
};

IdpServer::IdpServer(const std::filesystem::path& dir, IdpOptions options) : impl_(std::make_unique<Impl>()) {
  impl_->options = std::move(options);
  impl_->certs = make_test_certificates(dir);
  impl_->server = std::make_unique<httplib::SSLServer>(impl_->certs.server_cert.c_str(),
                                                       impl_->certs.server_key.c_str());
  if (!impl_->server->is_valid()) throw std::runtime_error("identity provider: TLS setup failed");
  auto* impl = impl_.get();
  impl->server->Get("/authorize", [impl](const httplib::Request& q, httplib::Response& r) { impl->authorize(q, r); });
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
    if (i == 5000) {
      impl->server->stop();
      impl->thread.join();
      throw std::runtime_error("identity provider: the server did not start");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

IdpServer::~IdpServer() { stop(); }

void IdpServer::stop() {
  if (impl_->server) impl_->server->stop();
  if (impl_->thread.joinable()) impl_->thread.join();
}

int IdpServer::port() const { return impl_->port; }
std::string IdpServer::domain() const { return "127.0.0.1:" + std::to_string(impl_->port); }
const std::filesystem::path& IdpServer::ca_file() const { return impl_->certs.ca_cert; }
const IdpOptions& IdpServer::options() const { return impl_->options; }

std::string IdpServer::issue_code(const std::string& code_challenge, const std::string& redirect_uri) {
  std::string code = impl_->options.code_prefix + random_token();
  std::lock_guard lock(impl_->mu);
  impl_->codes[code] = {code_challenge, redirect_uri};
  return code;
}

std::string IdpServer::issue_access_token() {
  std::string token = random_token();
  std::lock_guard lock(impl_->mu);
  impl_->access_tokens.insert(token);
  return token;
}

bool IdpServer::refresh_token_valid(const std::string& token) const {
  std::lock_guard lock(impl_->mu);
  return impl_->refresh_tokens.count(token) > 0;
}

void IdpServer::override_token(std::optional<CannedReply> reply) {
  std::lock_guard lock(impl_->mu);
  impl_->token_override = std::move(reply);
}
void IdpServer::override_userinfo(std::optional<CannedReply> reply) {
  std::lock_guard lock(impl_->mu);
  impl_->userinfo_override = std::move(reply);
}
void IdpServer::set_rotate_refresh(bool rotate) {
  std::lock_guard lock(impl_->mu);
  impl_->options.rotate_refresh = rotate;
}
void IdpServer::set_issue_refresh(bool issue) {
  std::lock_guard lock(impl_->mu);
  impl_->options.issue_refresh = issue;
}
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
