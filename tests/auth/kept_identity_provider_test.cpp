// The development identity provider started again on its folder: the
// browser's trust (its certificate authority) and the program's session (the
// refresh token it issued) outlive the restart, as with a real tenant, and a
// file it cannot use is made anew with a word rather than stopping it.
#include <gtest/gtest.h>
#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <sys/stat.h>

#include <mutex>

#include "auth_fixture.hpp"
#include "host/fs_util.hpp"
#include "host/http_client.hpp"
#include "src/auth/auth_env.hpp"
#include "src/auth/auth_store.hpp"
#include "src/auth/pkce.hpp"
#include "support/idp_server.hpp"
#include "support/test_ca.hpp"

namespace {

namespace fs = std::filesystem;
using namespace quillvane::auth;
using qvtest::call_command;

const std::string kRedirect = "http://localhost:8000/callback";

std::string read(const fs::path& path) { return host::fs::read_file(path).value_or(""); }

mode_t mode_of(const fs::path& path) {
  struct stat st{};
  return ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

class KeptIdp : public qvtest::AuthTest {
 protected:
  fs::path idp_dir() const { return dir_.path() / "state" / "dev-idp"; }

  // Starts the provider on its folder, as qv_dev_idp does at every start.
  void start() {
    idp_.reset();
    qvtest::IdpOptions options;
    options.note = [this](const std::string& text) {
      std::lock_guard lock(notes_mu_);
      notes_ += text + "\n";
    };
    idp_ = std::make_unique<qvtest::IdpServer>(idp_dir(), options);
  }
  std::string notes() {
    std::lock_guard lock(notes_mu_);
    return notes_;
  }

  host::Json config() const { return {{"domain", idp_->domain()}, {"clientId", idp_->options().client_id}}; }

  // A sign-in through the program's commands: the refresh token lands in
  // the (in-memory) credential store.
  void sign_in() {
    std::string verifier = make_code_verifier();
    host::CommandMessage m;
    ASSERT_FALSE(set_auth_value(m, kVerifierKey, verifier).has_value());
    std::string login = idp_->issue_code(code_challenge(verifier), kRedirect) + "|" + kRedirect;
    auto out = call_command("exchange_code_for_tokens", {{"config", config()}, {"codeAndRedirect", login}});
    ASSERT_TRUE(out.ok) << out.error;
  }
  // What the interface does at start to restore the session.
  qvtest::CommandOutcome restore() {
    auto tokens = call_command("refresh_access_token", {{"config", config()}});
    if (!tokens.ok) return tokens;
    return call_command("get_user_info", {{"accessToken", tokens.value["accessToken"]}, {"domain", idp_->domain()}});
  }
  std::string stored_refresh() { return creds_->get(kCredentialService, kCredentialAccount).value; }

  // An HTTPS request to the provider by a client that trusts `ca` only.
  int status_trusting(const fs::path& ca) {
    httplib::SSLClient client("127.0.0.1", idp_->port());
    client.set_ca_cert_path(ca.c_str());
    client.enable_server_certificate_verification(true);
    client.set_connection_timeout(5);
    auto res = client.Get("/userinfo");
    return res ? res->status : -1;
  }

  std::mutex notes_mu_;
  std::string notes_;
  std::unique_ptr<qvtest::IdpServer> idp_;
};

TEST_F(KeptIdp, ARestartKeepsTheAuthorityAndTheSessionItIssued) {
  start();
  EXPECT_NE(notes().find("made a new certificate authority"), std::string::npos) << notes();
  // The client trusts the first start's authority, as a browser or the
  // program (QUILLVANE_EXTRA_CA_FILE) would, from its own copy.
  const fs::path trusted = dir_.path() / "trusted-ca.pem";
  fs::copy_file(idp_->ca_file(), trusted);
  ::setenv(host::http::kExtraCaEnv, trusted.c_str(), 1);
  sign_in();
  const std::string first_refresh = stored_refresh();
  const std::string first_server = read(idp_dir() / "server.pem");

  // Only the user reaches the authority's key and what the provider keeps;
  // the tokens are there by their hashes alone.
  EXPECT_EQ(mode_of(idp_dir()), 0700u);
  for (const char* name : {"ca.pem", "ca-key.pem", "server.pem", "server-key.pem", "refresh-tokens.json"})
    EXPECT_EQ(mode_of(idp_dir() / name), 0600u) << name;
  EXPECT_EQ(read(idp_dir() / "refresh-tokens.json").find(first_refresh), std::string::npos);

  idp_->stop();
  const std::string first_notes = notes();
  start();  // on any free port, as a restart after the old port was taken would
  EXPECT_EQ(notes(), first_notes) << "nothing made anew";
  EXPECT_EQ(read(idp_->ca_file()), read(trusted));
  EXPECT_EQ(read(idp_dir() / "server.pem"), first_server);

  auto user = restore();
  ASSERT_TRUE(user.ok) << user.error;
  EXPECT_EQ(user.value["sub"], idp_->options().user_sub);
  const std::string rotated = stored_refresh();
  EXPECT_NE(rotated, first_refresh);

  // The rotated token is kept too, and the one it replaced stays refused.
  start();
  EXPECT_FALSE(idp_->refresh_token_valid(first_refresh));
  EXPECT_TRUE(idp_->refresh_token_valid(rotated));
  user = restore();
  ASSERT_TRUE(user.ok) << user.error;
  EXPECT_EQ(notes().find("refused"), std::string::npos) << notes();
}

TEST_F(KeptIdp, ARefusedRefreshTokenIsSaidWithoutTheToken) {
  start();
  ::setenv(host::http::kExtraCaEnv, idp_->ca_file().c_str(), 1);
  ASSERT_FALSE(creds_->set(kCredentialService, kCredentialAccount, "forgotten-token-value").has_value());
  auto out = restore();
  EXPECT_FALSE(out.ok);
  EXPECT_TRUE(out.error.starts_with("Token refresh failed: ")) << out.error;
  EXPECT_NE(notes().find("refused an unknown or already used refresh token"), std::string::npos) << notes();
  EXPECT_EQ(notes().find("forgotten-token-value"), std::string::npos);
}

// A server certificate signed by the kept authority with the given names and
// days left, as an older or other provider may have left it.
void write_server_cert(const fs::path& dir, long days, const char* names) {
  auto pem_cert = host::fs::read_file(dir / "ca.pem").value();
  auto pem_key = host::fs::read_file(dir / "ca-key.pem").value();
  BIO* b = BIO_new_mem_buf(pem_cert.data(), int(pem_cert.size()));
  X509* ca = PEM_read_bio_X509(b, nullptr, nullptr, nullptr);
  BIO_free(b);
  b = BIO_new_mem_buf(pem_key.data(), int(pem_key.size()));
  EVP_PKEY* ca_key = PEM_read_bio_PrivateKey(b, nullptr, nullptr, nullptr);
  BIO_free(b);
  ASSERT_TRUE(ca && ca_key);
  EVP_PKEY* key = EVP_EC_gen("P-256");
  X509* cert = X509_new();
  X509_set_version(cert, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert), 77);
  X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert), days * 86400L);
  X509_set_pubkey(cert, key);
  X509_NAME_add_entry_by_txt(X509_get_subject_name(cert), "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>("localhost"), -1, -1, 0);
  X509_set_issuer_name(cert, X509_get_subject_name(ca));
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, ca, cert, nullptr, nullptr, 0);
  X509_EXTENSION* san = X509V3_EXT_conf_nid(nullptr, &ctx, NID_subject_alt_name, names);
  X509_add_ext(cert, san, -1);
  X509_EXTENSION_free(san);
  ASSERT_GT(X509_sign(cert, ca_key, EVP_sha256()), 0);
  FILE* f = std::fopen((dir / "server.pem").c_str(), "w");
  PEM_write_X509(f, cert);
  std::fclose(f);
  f = std::fopen((dir / "server-key.pem").c_str(), "w");
  PEM_write_PrivateKey(f, key, nullptr, nullptr, 0, nullptr, nullptr);
  std::fclose(f);
  X509_free(cert);
  EVP_PKEY_free(key);
  X509_free(ca);
  EVP_PKEY_free(ca_key);
}

struct Spoiled {
  const char* what;
  std::function<void(const fs::path& dir)> spoil;
  bool same_authority;   // a browser's earlier trust still holds
  bool session_kept;     // the refresh token issued before is still accepted
  const char* note;      // what the provider says
  const char* kept_aside;  // the unusable file moved aside, or nullptr
};

TEST_F(KeptIdp, AFileItCannotUseIsMadeAnewWithAWord) {
  const std::vector<Spoiled> cases = {
      {"damaged authority key", [](const fs::path& d) { host::fs::write_file_atomic(d / "ca-key.pem", "garbage"); },
       false, true, "ca-key.pem is not a PEM private key", "ca-key.pem"},
      {"authority certificate gone", [](const fs::path& d) { fs::remove(d / "ca.pem"); }, false, true,
       "ca.pem is missing", "ca-key.pem"},
      {"damaged server certificate", [](const fs::path& d) { host::fs::write_file_atomic(d / "server.pem", "x"); },
       true, true, "server.pem is not a PEM certificate", nullptr},
      {"server certificate about to expire",
       [](const fs::path& d) { write_server_cert(d, 10, "DNS:localhost,IP:127.0.0.1"); }, true, true,
       "made a new server certificate under the same authority (it expires on", nullptr},
      {"server certificate without 127.0.0.1",
       [](const fs::path& d) { write_server_cert(d, 300, "DNS:localhost"); }, true, true,
       "it does not name localhost and 127.0.0.1", nullptr},
      {"server certificate of another authority",
       [](const fs::path& d) {
         qvtest::make_test_certificates(d / "other");
         fs::copy_file(d / "other" / "server.pem", d / "server.pem", fs::copy_options::overwrite_existing);
         fs::copy_file(d / "other" / "server-key.pem", d / "server-key.pem", fs::copy_options::overwrite_existing);
       },
       true, true, "it is not signed by the kept authority", nullptr},
      {"damaged token list",
       [](const fs::path& d) { host::fs::write_file_atomic(d / "refresh-tokens.json", "{\"refresh_tokens\": 7"); },
       true, false, "started without the refresh tokens issued before", "refresh-tokens.json"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(idp_dir());
    start();
    ::setenv(host::http::kExtraCaEnv, idp_->ca_file().c_str(), 1);
    sign_in();
    const std::string before = read(idp_->ca_file());
    const fs::path trusted = dir_.path() / "trusted-ca.pem";
    fs::copy_file(idp_->ca_file(), trusted, fs::copy_options::overwrite_existing);
    const std::string token = stored_refresh();
    idp_->stop();
    c.spoil(idp_dir());
    {
      std::lock_guard lock(notes_mu_);
      notes_.clear();
    }

    start();
    EXPECT_NE(notes().find(c.note), std::string::npos) << notes();
    EXPECT_EQ(read(idp_->ca_file()) == before, c.same_authority);
    EXPECT_EQ(status_trusting(trusted) == 401, c.same_authority);
    // Whatever was remade serves: a client trusting the current authority connects.
    EXPECT_EQ(status_trusting(idp_->ca_file()), 401);
    EXPECT_EQ(idp_->refresh_token_valid(token), c.session_kept);
    if (c.kept_aside) {
      bool found = false;
      for (const auto& entry : fs::directory_iterator(idp_dir()))
        found = found || entry.path().filename().string().starts_with(std::string(c.kept_aside) + ".damaged-");
      EXPECT_TRUE(found) << c.kept_aside << " not kept aside";
    }
    for (const char* name : {"ca.pem", "ca-key.pem", "server.pem", "server-key.pem"})
      EXPECT_EQ(mode_of(idp_dir() / name), 0600u) << name;
  }
}

}  // namespace
