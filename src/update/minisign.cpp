/*
 * Checks minisign signatures with OpenSSL's Ed25519 and BLAKE2b-512. Key and signature text may
 * arrive as file text or as the base64 of it; unwrap reduces both to file text and lines_of splits
 * that into lines. parse_signature decodes the signature lines and matches the key id before any
 * data is touched. verify and verify_file both use it and differ only in how they feed the data to
 * ed25519_verify. Both end with verify_trusted_comment, which runs only once the data's signature
 * has matched.
 */
#include "src/update/minisign.hpp"

#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <variant>
#include <vector>

#include "host/crypto.hpp"

namespace quillvane::update {

namespace {

// Strips only line breaks and spaces at both ends; tabs and other whitespace stay.
std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ')) s.remove_suffix(1);
  while (!s.empty() && (s.front() == '\n' || s.front() == '\r' || s.front() == ' ')) s.remove_prefix(1);
  return s;
}

// Splits on '\n' and drops one trailing '\r' per line; a final newline adds no empty line, but
// blank lines inside are kept, so indexes match the file's lines.
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> out;
  while (!text.empty()) {
    auto nl = text.find('\n');
    auto line = text.substr(0, nl);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    out.push_back(line);
    if (nl == std::string_view::npos) break;
    text.remove_prefix(nl + 1);
  }
  return out;
}

// Decodes the trimmed text and turns any exception from the decoder into nullopt.
std::optional<std::string> b64(std::string_view text) {
  try {
    return host::crypto::base64_decode(trim(text));
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// A file's text, or the base64 of it: accept both.
std::string unwrap(std::string_view text) {
  text = trim(text);
  if (text.starts_with("untrusted comment:")) return std::string(text);
  // A decoding is taken only when it begins with the comment marker itself; otherwise the trimmed
  // text is kept, so a bare base64 key line passes through unchanged.
  if (auto decoded = b64(text); decoded && decoded->starts_with("untrusted comment:")) return *decoded;
  return std::string(text);
}

// pk must point at 32 bytes and sig at 64; any OpenSSL failure reads as a mismatch.
bool ed25519_verify(const std::uint8_t* pk, const std::uint8_t* sig, const void* msg, std::size_t len) {
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
      EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, pk, 32), EVP_PKEY_free);
  if (!key) return false;
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1) return false;
  return EVP_DigestVerify(ctx.get(), sig, 64, static_cast<const unsigned char*>(msg), len) == 1;
}

// Answers the 64-byte digest, or nullopt when OpenSSL fails or yields another length.
std::optional<std::string> blake2b512(std::string_view data) {
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  if (EVP_Digest(data.data(), data.size(), out, &n, EVP_blake2b512(), nullptr) != 1 || n != 64) return std::nullopt;
  return std::string(reinterpret_cast<char*>(out), n);
}

}  // namespace

std::optional<MinisignPublicKey> parse_public_key(std::string_view text) {
  std::string file = unwrap(text);
  std::string_view key_line = file;
  // With a comment line, the key is on the second line; without one, the whole text is taken as
  // the key line.
  if (std::string_view(file).starts_with("untrusted comment:")) {
    auto lines = lines_of(file);
    if (lines.size() < 2) return std::nullopt;
    key_line = lines[1];
  }
  auto raw = b64(key_line);
  // Decoded key layout: 2 algorithm bytes that must be "Ed", then 8 key id bytes and 32 key bytes,
  // 42 in all.
  if (!raw || raw->size() != 42 || raw->compare(0, 2, "Ed") != 0) return std::nullopt;
  MinisignPublicKey k;
  std::memcpy(k.key_id.data(), raw->data() + 2, 8);
  std::memcpy(k.key.data(), raw->data() + 10, 32);
  return k;
}

namespace {

// A signature read and matched to the key, before the data is looked at.
struct ParsedSignature {
  bool prehashed = false;
  std::string sig;      // the 74 decoded bytes: algorithm, key id, signature
  std::string global;   // the 64-byte signature over signature and trusted comment
  std::string trusted;  // the trusted comment's text
  // Skips the 2 algorithm bytes and the 8 key id bytes, leaving the 64 signature bytes (10 + 64 =
  // 74).
  const std::uint8_t* sig_bytes() const { return reinterpret_cast<const std::uint8_t*>(sig.data() + 10); }
};

std::variant<ParsedSignature, std::string> parse_signature(const MinisignPublicKey& key, std::string_view signature) {
  std::string file = unwrap(signature);
  auto lines = lines_of(file);
  // Expected lines: 0 untrusted comment, 1 signature, 2 trusted comment, 3 global signature; any
  // lines after the fourth are ignored.
  if (lines.size() < 4 || !lines[0].starts_with("untrusted comment:") ||
      !lines[2].starts_with("trusted comment: "))
    return std::string("the signature is not a minisign signature");
  auto sig = b64(lines[1]);
  auto global = b64(lines[3]);
  if (!sig || sig->size() != 74 || !global || global->size() != 64)
    return std::string("the signature is not a minisign signature");
  std::string alg = sig->substr(0, 2);
  // "ED" marks the prehashed form and "Ed" the legacy form; any other prefix is refused.
  if (alg != "Ed" && alg != "ED") return std::string("the signature uses an unknown algorithm");
  // The key id is compared before any cryptographic check, so signing with another key gets its
  // own message.
  if (std::memcmp(sig->data() + 2, key.key_id.data(), 8) != 0)
    return std::string("the signature was made with another key");
  ParsedSignature p;
  p.prehashed = alg == "ED";
  p.sig = std::move(*sig);
  p.global = std::move(*global);
  p.trusted = std::string(lines[2].substr(std::strlen("trusted comment: ")));
  return p;
}

// The last step, common to both forms: the global signature binds the
// trusted comment to the signature.
std::optional<std::string> verify_trusted_comment(const MinisignPublicKey& key, const ParsedSignature& p) {
  // The globally signed message is the 64 signature bytes followed by the trusted comment text; a
  // 12-character comment gives 64 + 12 = 76 bytes.
  std::string signed_comment(p.sig.data() + 10, 64);
  signed_comment += p.trusted;
  if (!ed25519_verify(key.key.data(), reinterpret_cast<const std::uint8_t*>(p.global.data()), signed_comment.data(),
                      signed_comment.size()))
    return std::string("the trusted comment's signature does not match");
  return std::nullopt;
}

std::string errno_text() { return std::strerror(errno); }

}  // namespace

std::optional<std::string> verify(const MinisignPublicKey& key, std::string_view data, std::string_view signature) {
  auto parsed = parse_signature(key, signature);
  if (auto* err = std::get_if<std::string>(&parsed)) return *err;
  const auto& p = std::get<ParsedSignature>(parsed);
  bool ok;
  // The prehashed form is verified against the 64-byte BLAKE2b-512 digest of the data, the legacy
  // form against the data itself.
  if (p.prehashed) {
    auto hash = blake2b512(data);
    if (!hash) return std::string("cannot hash the release");
    ok = ed25519_verify(key.key.data(), p.sig_bytes(), hash->data(), hash->size());
  } else {
    ok = ed25519_verify(key.key.data(), p.sig_bytes(), data.data(), data.size());
  }
  // The trusted comment is checked only after the data has matched, so a data mismatch is the
  // error reported first.
  if (!ok) return std::string("the signature does not match the release");
  return verify_trusted_comment(key, p);
}

std::optional<std::string> verify_file(const MinisignPublicKey& key, const std::filesystem::path& path,
                                       std::string_view signature) {
  // The signature is parsed before the file is opened, so a malformed signature fails without
  // touching the disk.
  auto parsed = parse_signature(key, signature);
  if (auto* err = std::get_if<std::string>(&parsed)) return *err;
  const auto& p = std::get<ParsedSignature>(parsed);

  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return "cannot read the release: " + errno_text();
  std::unique_ptr<int, void (*)(int*)> closer(&fd, [](int* f) { ::close(*f); });
  struct stat st {};
  if (::fstat(fd, &st) != 0) return "cannot read the release: " + errno_text();

  bool ok;
  if (p.prehashed) {
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_blake2b512(), nullptr) != 1)
      return std::string("cannot hash the release");
    // Reads in 64 KiB pieces and retries reads interrupted by a signal; a read of 0 marks the end
    // of the file.
    std::vector<char> buf(1 << 16);
    for (;;) {
      ssize_t n = ::read(fd, buf.data(), buf.size());
      if (n < 0) {
        if (errno == EINTR) continue;
        return "cannot read the release: " + errno_text();
      }
      if (n == 0) break;
      if (EVP_DigestUpdate(ctx.get(), buf.data(), std::size_t(n)) != 1) return std::string("cannot hash the release");
    }
    unsigned char hash[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    if (EVP_DigestFinal_ex(ctx.get(), hash, &len) != 1 || len != 64) return std::string("cannot hash the release");
    ok = ed25519_verify(key.key.data(), p.sig_bytes(), hash, len);
  } else {
    // Ed25519 over the bytes themselves takes the whole message at once.
    std::size_t size = std::size_t(st.st_size);
    // mmap refuses a zero length, so an empty file is verified as an empty message without any
    // mapping.
    void* map = size ? ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0) : nullptr;
    if (size && map == MAP_FAILED) return "cannot read the release: " + errno_text();
    ok = ed25519_verify(key.key.data(), p.sig_bytes(), size ? map : "", size);
    if (size) ::munmap(map, size);
  }
  if (!ok) return std::string("the signature does not match the release");
  return verify_trusted_comment(key, p);
}

}  // namespace quillvane::update
