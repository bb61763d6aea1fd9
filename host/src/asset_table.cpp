/*
 * Serves the compiled-in asset table. find looks a key up by binary search; resolve_asset turns a
 * request path into an entry through a chain of fallbacks; unpack inflates an entry's Brotli blob;
 * media_type_for picks a content type from the extension; and policy_with_hashes adds the table's
 * script hashes to a Content-Security-Policy. Lookup requires the entries to be sorted by key in
 * ascending order.
 */
#include "host/asset_table.hpp"

#include <brotli/decode.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>

#include "host/log.hpp"

namespace host {

namespace {
constexpr std::string_view kTarget = "app_lib";
}  // namespace

const AssetEntry* AssetTable::find(std::string_view key) const {
  if (entries == nullptr || entry_count == 0) return nullptr;
  const AssetEntry* end = entries + entry_count;
  // A key that falls between two entries lands on the larger one and fails the equality test
  // below, so a missing key returns nullptr.
  const AssetEntry* it =
      std::lower_bound(entries, end, key, [](const AssetEntry& e, std::string_view k) { return e.key < k; });
  if (it == end || it->key != key) return nullptr;
  return it;
}

std::optional<std::string> unpack(const AssetEntry& entry) {
  BrotliDecoderState* state = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
  if (state == nullptr) return std::nullopt;
  // Text assets shrink to about a quarter; start there and grow as needed.
  std::string out;
  // There is a 4096-byte floor, so a tiny or empty blob still gets a usable buffer; a 1000-byte
  // blob starts at 4000 bytes.
  out.resize(std::max<std::size_t>(entry.blob_size * 4, 4096));
  const uint8_t* next_in = entry.blob;
  std::size_t avail_in = entry.blob_size;
  std::size_t written = 0;
  BrotliDecoderResult result;
  for (;;) {
    std::size_t avail_out = out.size() - written;
    auto* next_out = reinterpret_cast<uint8_t*>(out.data() + written);
    result = BrotliDecoderDecompressStream(state, &avail_in, &next_in, &avail_out, &next_out, nullptr);
    // This is worked out from the room the decoder left unused. After a resize the string keeps
    // its bytes, so written still counts only the bytes already produced.
    written = out.size() - avail_out;
    if (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) {
      // Doubling keeps the number of passes small: 4000, then 8000, then 16000 bytes, and so on
      // until the stream fits.
      out.resize(out.size() * 2);
      continue;
    }
    break;
  }
  BrotliDecoderDestroyInstance(state);
  // A stream that ends early (NEEDS_MORE_INPUT) is as corrupt as an error.
  if (result != BROTLI_DECODER_RESULT_SUCCESS || avail_in != 0) return std::nullopt;
  out.resize(written);
  return out;
}

const AssetEntry* resolve_asset(const AssetTable& table, std::string_view request_path) {
  std::string_view path = request_path;
  // One trailing slash and every leading slash are dropped, so "/docs/" and "docs" both become
  // "/docs"; an empty path or "/" becomes "/index.html".
  if (!path.empty() && path.back() == '/') path.remove_suffix(1);
  while (!path.empty() && path.front() == '/') path.remove_prefix(1);
  if (path.empty()) path = "index.html";
  std::string key = "/";
  key += path;

  // Fallbacks are tried in this order: the exact key, the key plus ".html", the key plus
  // "/index.html", and last the root page, so any unknown path serves "/index.html" when it
  // exists.
  if (const AssetEntry* e = table.find(key)) return e;
  log::debug(kTarget, "Asset `{}` not found; fallback to {}.html", key, key);
  std::string html = key + ".html";
  if (const AssetEntry* e = table.find(html)) return e;
  log::debug(kTarget, "Asset `{}` not found; fallback to {}/index.html", html, key);
  std::string nested = key + "/index.html";
  if (const AssetEntry* e = table.find(nested)) return e;
  log::debug(kTarget, "Asset `{}` not found; fallback to index.html", nested);
  if (const AssetEntry* e = table.find("/index.html")) return e;
  log::debug(kTarget, "Asset `/index.html` not found");
  return nullptr;
}

std::string_view media_type_for(std::string_view key) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 24> kTypes{{
      {"avif", "image/avif"},
      {"css", "text/css"},
      {"gif", "image/gif"},
      {"htm", "text/html"},
      {"html", "text/html"},
      {"ico", "image/vnd.microsoft.icon"},
      {"jpeg", "image/jpeg"},
      {"jpg", "image/jpeg"},
      {"js", "text/javascript"},
      {"json", "application/json"},
      {"map", "application/json"},
      {"mjs", "text/javascript"},
      {"otf", "font/otf"},
      {"pdf", "application/pdf"},
      {"png", "image/png"},
      {"svg", "image/svg+xml"},
      {"ttf", "font/ttf"},
      {"txt", "text/plain"},
      {"wasm", "application/wasm"},
      {"webmanifest", "application/manifest+json"},
      {"webp", "image/webp"},
      {"woff", "font/woff"},
      {"woff2", "font/woff2"},
      {"xml", "application/xml"},
  }};
  // The extension comes only from the last path segment, so "/a.b/file" has none and gets
  // octet-stream; "LOGO.PNG" is folded to "png" and matches.
  std::string_view name = key.substr(key.rfind('/') == std::string_view::npos ? 0 : key.rfind('/') + 1);
  auto dot = name.rfind('.');
  if (dot != std::string_view::npos) {
    std::string ext(name.substr(dot + 1));
    for (char& c : ext)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    for (const auto& [e, type] : kTypes)
      if (e == ext) return type;
  }
  return "application/octet-stream";
}

// Every asset gets the table's script hashes; the page hashes are added only when key is exactly
// the table's non-empty page_key.
std::string policy_with_hashes(std::string_view csp, const AssetTable& table, std::string_view key) {
  std::string sources;
  for (std::size_t i = 0; i < table.script_hash_count; ++i) {
    sources += ' ';
    sources += table.script_hashes[i];
  }
  if (!table.page_key.empty() && key == table.page_key)
    for (std::size_t i = 0; i < table.page_hash_count; ++i) {
      sources += ' ';
      sources += table.page_hashes[i];
    }

  std::string policy(csp);
  // With no hashes the policy comes back unchanged, even when it has no script-src.
  if (sources.empty()) return policy;
  // Find the script-src directive as a whole name: at the start or after ";".
  std::size_t at = 0;
  for (;;) {
    at = policy.find("script-src", at);
    if (at == std::string::npos) break;
    std::size_t before = at;
    while (before > 0 && policy[before - 1] == ' ') --before;
    std::size_t after = at + 10;
    // A match counts only when it is preceded (past spaces) by the start or a ';', and followed by
    // a space, a ';' or the end, so "script-src-elem" is passed over and the search resumes after
    // it.
    bool starts = before == 0 || policy[before - 1] == ';';
    bool ends = after == policy.size() || policy[after] == ' ' || policy[after] == ';';
    if (starts && ends) break;
    at = after;
  }
  // When there is no script-src directive, one is appended with 'self' plus the hashes:
  // "default-src 'none'" becomes "default-src 'none'; script-src 'self' H;".
  if (at == std::string::npos) {
    if (!policy.empty() && policy.back() != ';') policy += ';';
    if (!policy.empty()) policy += ' ';
    policy += "script-src 'self'" + sources + ';';
    return policy;
  }
  std::size_t end = policy.find(';', at);
  if (end == std::string::npos) end = policy.size();
  // The hashes go at the end of the directive's source list, before its ';' or at the end of the
  // policy.
  policy.insert(end, sources);
  return policy;
}

}  // namespace host
