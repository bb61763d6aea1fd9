#include "src/update/minisign.hpp"

#include <openssl/evp.h>

#include <cstring>
#include <memory>
#include <vector>

#include "host/crypto.hpp"

namespace quillvane::update {

namespace {

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ')) s.remove_suffix(1);
  while (!s.empty() && (s.front() == '\n' || s.front() == '\r' || s.front() == ' ')) s.remove_prefix(1);
  return s;
}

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
  if (auto decoded = b64(text); decoded && decoded->starts_with("untrusted comment:")) return *decoded;
  return std::string(text);
}

bool ed25519_verify(const std::uint8_t* pk, const std::uint8_t* sig, const void* msg, std::size_t len) {
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
      EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, pk, 32), EVP_PKEY_free);
  if (!key) return false;
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1) return false;
  return EVP_DigestVerify(ctx.get(), sig, 64, static_cast<const unsigned char*>(msg), len) == 1;
}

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
  if (std::string_view(file).starts_with("untrusted comment:")) {
    auto lines = lines_of(file);
    if (lines.size() < 2) return std::nullopt;
    key_line = lines[1];
  }
  auto raw = b64(key_line);
  if (!raw || raw->size() != 42 || raw->compare(0, 2, "Ed") != 0) return std::nullopt;
  MinisignPublicKey k;
  std::memcpy(k.key_id.data(), raw->data() + 2, 8);
  std::memcpy(k.key.data(), raw->data() + 10, 32);
  return k;
}

std::optional<std::string> verify(const MinisignPublicKey& key, std::string_view data, std::string_view signature) {
  std::string file = unwrap(signature);
  auto lines = lines_of(file);
  if (lines.size() < 4 || !lines[0].starts_with("untrusted comment:") ||
      !lines[2].starts_with("trusted comment: "))
    return std::string("the signature is not a minisign signature");
  auto sig = b64(lines[1]);
  auto global = b64(lines[3]);
  if (!sig || sig->size() != 74 || !global || global->size() != 64)
    return std::string("the signature is not a minisign signature");
  std::string alg = sig->substr(0, 2);
  if (alg != "Ed" && alg != "ED") return std::string("the signature uses an unknown algorithm");
  if (std::memcmp(sig->data() + 2, key.key_id.data(), 8) != 0)
    return std::string("the signature was made with another key");
  const auto* sig_bytes = reinterpret_cast<const std::uint8_t*>(sig->data() + 10);

  bool ok;
  if (alg == "ED") {
    auto hash = blake2b512(data);
    if (!hash) return std::string("cannot hash the release");
    ok = ed25519_verify(key.key.data(), sig_bytes, hash->data(), hash->size());
  } else {
    ok = ed25519_verify(key.key.data(), sig_bytes, data.data(), data.size());
  }
  if (!ok) return std::string("the signature does not match the release");

  // The global signature binds the trusted comment to the signature.
  std::string signed_comment(sig->data() + 10, 64);
  signed_comment += lines[2].substr(std::strlen("trusted comment: "));
  if (!ed25519_verify(key.key.data(), reinterpret_cast<const std::uint8_t*>(global->data()), signed_comment.data(),
                      signed_comment.size()))
    return std::string("the trusted comment's signature does not match");
  return std::nullopt;
}

}  // namespace quillvane::update
