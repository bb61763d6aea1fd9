/*
 * Makes test certificates with OpenSSL: a P-256 authority and a localhost server certificate it
 * signs. make_test_certificates always writes a fresh pair with fixed serials. keep_certificates
 * instead reloads the authority and server certificate kept in a folder, checks that the files
 * parse, keys match, the server certificate chains to the authority and lifetimes reach beyond
 * kRenewBefore, and remakes only what fails, moving unusable authority files aside and reporting
 * why through the note callback. A new authority always brings a new server certificate. Files go
 * through host::fs::write_file_atomic with mode 0600.
 */
#include "support/test_ca.hpp"

#include <fmt/chrono.h>
#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <variant>

#include "host/crypto.hpp"
#include "host/fs_util.hpp"

namespace qvtest {

namespace {

using Key = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using Cert = std::unique_ptr<X509, decltype(&X509_free)>;
using Bio = std::unique_ptr<BIO, decltype(&BIO_free)>;

// Lifetimes are in seconds, as X509_gmtime_adj takes its offset.
constexpr long kDay = 60L * 60 * 24;
// A kept server certificate or authority that runs out within this is made
// anew, so it never expires while the provider runs.
constexpr long kRenewBefore = 30 * kDay;
// Long enough that a developer trusts the authority once. The server
// certificate stays under the 398 days browsers accept for a leaf.
constexpr long kAuthorityLifetime = 3650 * kDay;
constexpr long kServerLifetime = 397 * kDay;

// Turns a failed OpenSSL step into an exception naming that step.
void check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string("test certificate: ") + what);
}

// EVP_EC_gen makes a key on the P-256 curve and yields null on failure.
Key new_key() {
  Key key(EVP_EC_gen("P-256"), EVP_PKEY_free);
  check(key != nullptr, "key generation");
  return key;
}

// The extension is built from its configuration text with issuer and subject set in the context,
// so "hash" and "keyid" values come from the right certificates; X509_add_ext stores a copy, so
// the local one is freed.
void add_ext(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
  check(ext != nullptr, "extension");
  X509_add_ext(cert, ext, -1);
  X509_EXTENSION_free(ext);
}

struct CertSpec {
  const char* organization = "Quillvane Test";
  std::string common_name;
  long serial = 0;  // 0: 127 random bits, so no two certificates of one authority share one
  long lifetime = 30 * kDay;
  bool is_ca = false;
  // The authority may vouch for these names only: a copy of its key cannot
  // be used to pass as any other site to a browser that trusts it.
  bool constrained = false;
};

void set_serial(X509* cert, long serial) {
  if (serial != 0) {
    ASN1_INTEGER_set(X509_get_serialNumber(cert), serial);
    return;
  }
  // Clearing the top bit keeps the ASN.1 integer positive and setting the next one keeps the first
  // byte nonzero, so no byte is dropped: 0xff becomes 0x7f and 0x00 becomes 0x40.
  std::string bytes = host::crypto::random_bytes(16);
  bytes[0] = char((bytes[0] & 0x7f) | 0x40);  // positive, and always 16 bytes long
  std::unique_ptr<BIGNUM, decltype(&BN_free)> bn(
      BN_bin2bn(reinterpret_cast<const unsigned char*>(bytes.data()), int(bytes.size()), nullptr), BN_free);
  check(bn && BN_to_ASN1_INTEGER(bn.get(), X509_get_serialNumber(cert)) != nullptr, "serial number");
}

Cert new_cert(EVP_PKEY* key, const CertSpec& spec, X509* issuer, EVP_PKEY* issuer_key) {
  Cert cert(X509_new(), X509_free);
  // Version value 2 means X.509 v3, needed for the extensions added below.
  X509_set_version(cert.get(), 2);
  set_serial(cert.get(), spec.serial);
  // Valid from one hour back, so a slightly behind clock does not see it as not yet valid.
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), spec.lifetime);
  X509_set_pubkey(cert.get(), key);
  X509_NAME* name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "O", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(spec.organization), -1,
                             -1, 0);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8,
                             reinterpret_cast<const unsigned char*>(spec.common_name.c_str()), -1, -1, 0);
  // With no issuer the certificate is self-signed: it names itself as issuer and is signed with
  // its own key.
  X509* signer = issuer ? issuer : cert.get();
  X509_set_issuer_name(cert.get(), X509_get_subject_name(signer));
  if (spec.is_ca) {
    add_ext(cert.get(), signer, NID_basic_constraints, "critical,CA:TRUE");
    add_ext(cert.get(), signer, NID_key_usage, "critical,keyCertSign,cRLSign");
    add_ext(cert.get(), signer, NID_subject_key_identifier, "hash");
    if (spec.constrained)
      add_ext(cert.get(), signer, NID_name_constraints,
              "critical,permitted;DNS:localhost,permitted;IP:127.0.0.1/255.255.255.255");
  } else {
    add_ext(cert.get(), signer, NID_basic_constraints, "critical,CA:FALSE");
    add_ext(cert.get(), signer, NID_key_usage, "critical,digitalSignature");
    add_ext(cert.get(), signer, NID_ext_key_usage, "serverAuth");
    // These names are what clients match the host against, and server_problem later checks both.
    add_ext(cert.get(), signer, NID_subject_alt_name, "DNS:localhost,IP:127.0.0.1");
    add_ext(cert.get(), signer, NID_authority_key_identifier, "keyid");
  }
  check(X509_sign(cert.get(), issuer_key ? issuer_key : key, EVP_sha256()) > 0, "signing");
  return cert;
}

// Writes the certificate when one is given, otherwise the private key without a passphrase, and
// copies the PEM text out of the memory buffer.
std::string to_pem(X509* cert, EVP_PKEY* key) {
  Bio bio(BIO_new(BIO_s_mem()), BIO_free);
  check(bio != nullptr, "memory buffer");
  bool ok = cert ? PEM_write_bio_X509(bio.get(), cert) == 1
                 : PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr) == 1;
  check(ok, "write PEM");
  char* data = nullptr;
  long size = BIO_get_mem_data(bio.get(), &data);
  return std::string(data, std::size_t(size));
}

void write_pem(const std::filesystem::path& path, X509* cert, EVP_PKEY* key) {
  if (auto error = host::fs::write_file_atomic(path, to_pem(cert, key), 0600))
    throw std::runtime_error("cannot write " + path.string() + ": " + *error);
}

// --- Keeping the authority across starts ---------------------------------

// A file of the kept set as read: its parsed content, or why it is unusable.
template <typename T>
struct Loaded {
  bool present = false;
  // Carries its own deleter so one template serves both X509 and EVP_PKEY; stays empty until
  // parsing succeeds.
  std::unique_ptr<T, void (*)(T*)> value{nullptr, nullptr};
  std::string problem;  // set when present and not usable
};

// Reads at most 1 MiB. A missing file leaves `present` false and `problem` empty; a file there but
// unusable sets both; text is returned only on a good read.
std::optional<std::string> read_pem_file(const std::filesystem::path& path, bool& present, std::string& problem) {
  auto read = host::fs::read_regular_file(path, 1 << 20);
  present = read.status != host::fs::RegularRead::Status::missing;
  switch (read.status) {
    case host::fs::RegularRead::Status::ok: return read.content;
    case host::fs::RegularRead::Status::missing: break;
    case host::fs::RegularRead::Status::not_regular: problem = "not a regular file"; break;
    case host::fs::RegularRead::Status::failed: problem = "cannot be read: " + read.error; break;
  }
  return std::nullopt;
}

Loaded<X509> load_cert(const std::filesystem::path& path) {
  Loaded<X509> out;
  auto text = read_pem_file(path, out.present, out.problem);
  if (!text) return out;
  // Only the first PEM certificate in the text is parsed.
  Bio bio(BIO_new_mem_buf(text->data(), int(text->size())), BIO_free);
  X509* cert = bio ? PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr) : nullptr;
  if (!cert) out.problem = "not a PEM certificate";
  else out.value = {cert, X509_free};
  return out;
}

Loaded<EVP_PKEY> load_key(const std::filesystem::path& path) {
  Loaded<EVP_PKEY> out;
  auto text = read_pem_file(path, out.present, out.problem);
  if (!text) return out;
  Bio bio(BIO_new_mem_buf(text->data(), int(text->size())), BIO_free);
  EVP_PKEY* key = bio ? PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr) : nullptr;
  if (!key) out.problem = "not a PEM private key";
  else out.value = {key, EVP_PKEY_free};
  return out;
}

// ASN1_TIME_print gives text such as "Jan  2 03:04:05 2030 GMT"; any failure yields a fixed phrase
// instead.
std::string time_text(const ASN1_TIME* t) {
  Bio bio(BIO_new(BIO_s_mem()), BIO_free);
  if (!bio || ASN1_TIME_print(bio.get(), t) != 1) return "an unreadable date";
  char* data = nullptr;
  long size = BIO_get_mem_data(bio.get(), &data);
  return std::string(data, std::size_t(size));
}

// Why a certificate cannot serve from now on for the next kRenewBefore, or
// nullopt when it can.
std::optional<std::string> lifetime_problem(X509* cert) {
  std::time_t now = std::time(nullptr);
  if (X509_cmp_time(X509_get0_notBefore(cert), &now) > 0)
    return "it is valid only from " + time_text(X509_get0_notBefore(cert));
  // A certificate ending 20 days from now fails against now plus 30 days and is reported as
  // expiring; one that ended yesterday is reported as expired.
  std::time_t soon = now + kRenewBefore;
  if (X509_cmp_time(X509_get0_notAfter(cert), &soon) < 0) {
    bool expired = X509_cmp_time(X509_get0_notAfter(cert), &now) < 0;
    return std::string(expired ? "it expired on " : "it expires on ") + time_text(X509_get0_notAfter(cert));
  }
  return std::nullopt;
}

// Why the kept authority cannot be used, or nullopt with `ca` and `key` set.
std::optional<std::string> load_authority(const std::filesystem::path& cert_path,
                                          const std::filesystem::path& key_path, Cert& ca, Key& key) {
  // Both files are read before any check, so a parse problem in either is reported ahead of the
  // other being missing; then come key match, the CA flag and lifetime.
  auto cert = load_cert(cert_path);
  auto k = load_key(key_path);
  if (!cert.problem.empty()) return cert_path.filename().string() + " is " + cert.problem;
  if (!k.problem.empty()) return key_path.filename().string() + " is " + k.problem;
  if (!cert.present) return cert_path.filename().string() + " is missing";
  if (!k.present) return key_path.filename().string() + " is missing";
  if (X509_check_private_key(cert.value.get(), k.value.get()) != 1)
    return key_path.filename().string() + " is not the key of " + cert_path.filename().string();
  if (X509_check_ca(cert.value.get()) != 1) return cert_path.filename().string() + " is not a certificate authority";
  if (auto problem = lifetime_problem(cert.value.get())) return "the authority: " + *problem;
  // Ownership passes to the out-parameters only after every check passed; on any problem `ca` and
  // `key` keep what they held.
  ca = Cert(cert.value.release(), X509_free);
  key = Key(k.value.release(), EVP_PKEY_free);
  return std::nullopt;
}

// Why the kept server certificate cannot be used under `ca`, or nullopt.
std::optional<std::string> server_problem(const std::filesystem::path& cert_path,
                                          const std::filesystem::path& key_path, X509* ca) {
  auto cert = load_cert(cert_path);
  auto key = load_key(key_path);
  if (!cert.problem.empty()) return cert_path.filename().string() + " is " + cert.problem;
  if (!key.problem.empty()) return key_path.filename().string() + " is " + key.problem;
  // The bare word "missing" marks the case of neither file, which keep_certificates reports no
  // note for.
  if (!cert.present && !key.present) return "missing";
  if (!cert.present) return cert_path.filename().string() + " is missing";
  if (!key.present) return key_path.filename().string() + " is missing";
  X509* server = cert.value.get();
  if (X509_check_private_key(server, key.value.get()) != 1)
    return key_path.filename().string() + " is not the key of " + cert_path.filename().string();
  // X509_check_issued compares names and key identifiers; X509_verify checks the signature with
  // the authority's public key.
  if (X509_check_issued(ca, server) != X509_V_OK || X509_verify(server, X509_get0_pubkey(ca)) != 1)
    return "it is not signed by the kept authority";
  // Checks exactly the names the certificates made here carry in their subject alternative names.
  if (X509_check_host(server, "localhost", 0, 0, nullptr) != 1 || X509_check_ip_asc(server, "127.0.0.1", 0) != 1)
    return "it does not name localhost and 127.0.0.1";
  return lifetime_problem(server);
}

// Moves a file that is there but unusable out of the way, saying where to.
std::string set_aside(const std::filesystem::path& path) {
  std::error_code ec;
  // symlink_status counts a dangling link as present, so it is moved aside too; nothing there
  // means nothing to say.
  if (!std::filesystem::exists(std::filesystem::symlink_status(path, ec))) return "";
  auto kept = host::fs::keep_aside(path);
  // The text is appended inside a note's parentheses, hence its leading "; ".
  if (auto* to = std::get_if<std::filesystem::path>(&kept)) return "; the old " + path.filename().string() +
                                                                   " is kept as " + to->filename().string();
  throw std::runtime_error("cannot move " + path.string() + " aside: " + std::get<std::string>(kept));
}

}  // namespace

// Always makes new certificates with serials 1 and 2 and the default 30-day lifetime, replacing
// files in `dir`; the authority key is not written.
TestCertificates make_test_certificates(const std::filesystem::path& dir) {
  std::filesystem::create_directories(dir);
  Key ca_key = new_key();
  Cert ca = new_cert(ca_key.get(), {.common_name = "Quillvane Test CA", .serial = 1, .is_ca = true}, nullptr, nullptr);
  Key server_key = new_key();
  Cert server = new_cert(server_key.get(), {.common_name = "localhost", .serial = 2}, ca.get(), ca_key.get());
  TestCertificates out{dir / "ca.pem", dir / "server.pem", dir / "server-key.pem"};
  write_pem(out.ca_cert, ca.get(), nullptr);
  write_pem(out.server_cert, server.get(), nullptr);
  write_pem(out.server_key, nullptr, server_key.get());
  return out;
}

TestCertificates keep_certificates(const std::filesystem::path& dir, const CertificateNote& note) {
  auto tell = [&](const std::string& text) {
    if (note) note(text);
  };
  // Only the parent is made with create_directories, so that `dir` itself gets mode 0700 from
  // mkdir; EEXIST covers a folder made in between.
  if (!std::filesystem::exists(dir)) {
    if (dir.has_parent_path()) std::filesystem::create_directories(dir.parent_path());
    // Only this process's user may read the authority's key.
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
      throw std::runtime_error("cannot make " + dir.string() + ": " + std::strerror(errno));
  }
  const auto ca_path = dir / "ca.pem", ca_key_path = dir / "ca-key.pem";
  TestCertificates out{ca_path, dir / "server.pem", dir / "server-key.pem"};

  Cert ca(nullptr, X509_free);
  Key ca_key(nullptr, EVP_PKEY_free);
  bool new_authority = false;
  if (auto problem = load_authority(ca_path, ca_key_path, ca, ca_key)) {
    // A first start is when neither authority file exists at all, and its note explains no
    // replacement.
    bool first = !std::filesystem::exists(std::filesystem::symlink_status(ca_path)) &&
                 !std::filesystem::exists(std::filesystem::symlink_status(ca_key_path));
    // Unusable files are moved aside before new ones are written to the same names.
    std::string kept = set_aside(ca_path) + set_aside(ca_key_path);
    ca_key = new_key();
    // The common name ends in the UTC date of making in year-month-day form, so a replaced
    // authority differs by name in a trust store; the serial is random and the names are
    // constrained.
    ca = new_cert(ca_key.get(),
                  {.organization = "Quillvane development",
                   .common_name = fmt::format("Quillvane development CA {:%Y-%m-%d}",
                                              fmt::gmtime(std::time(nullptr))),
                   .lifetime = kAuthorityLifetime,
                   .is_ca = true,
                   .constrained = true},
                  nullptr, nullptr);
    // The key first: a crash in between leaves a pair that does not match,
    // which the next start replaces, never a certificate without its key.
    write_pem(ca_key_path, nullptr, ca_key.get());
    write_pem(ca_path, ca.get(), nullptr);
    new_authority = true;
    const std::string trust = "; a browser warns (\"Your connection is not private\") until it trusts " +
                              ca_path.string();
    if (first) tell("made a new certificate authority" + trust);
    else tell("made a new certificate authority (" + *problem + kept + ")" + trust + " anew");
  }

  // The check runs against the authority now held, so after a new authority the old server
  // certificate fails the signature check and is replaced.
  if (auto problem = server_problem(out.server_cert, out.server_key, ca.get())) {
    // A new authority needs a new server certificate: nothing to say.
    if (!new_authority && *problem != "missing")
      tell("made a new server certificate under the same authority (" + *problem + ")");
    Key server_key = new_key();
    Cert server = new_cert(server_key.get(), {.common_name = "localhost", .lifetime = kServerLifetime}, ca.get(),
                           ca_key.get());
    // Key before certificate here too, so an interrupted write leaves a mismatched pair that the
    // next start remakes.
    write_pem(out.server_key, nullptr, server_key.get());
    write_pem(out.server_cert, server.get(), nullptr);
  }
  // Returns the paths of ca.pem, server.pem and server-key.pem; the authority key's path is not
  // part of the result.
  return out;
}

}  // namespace qvtest
