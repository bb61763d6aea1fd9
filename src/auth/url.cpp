/*
 * Wraps libcurl's URL API to check and normalise sign-in URLs, to append form-encoded parameters
 * to them, and to split a query into decoded pairs. parse_url rejects URLs without a host both
 * before and after curl parses them. The ParsedUrl it returns is what append_query builds on, and
 * its query is what query_pairs reads.
 */
#include "src/auth/url.hpp"

#include <curl/curl.h>

#include <memory>

#include "host/http_client.hpp"

namespace quillvane::auth {

namespace {

using UrlHandle = std::unique_ptr<CURLU, decltype(&curl_url_cleanup)>;

// Returns nullopt both when curl reports an error and when the part is absent. Otherwise it copies
// curl's allocated string and frees it with curl_free.
std::optional<std::string> get_part(CURLU* u, CURLUPart part) {
  char* out = nullptr;
  if (curl_url_get(u, part, &out, 0) != CURLUE_OK || !out) return std::nullopt;
  std::string s = out;
  curl_free(out);
  return s;
}

}  // namespace

std::variant<ParsedUrl, std::string> parse_url(const std::string& text) {
  // curl reads "https:///x" as the host "x"; a URL with nothing between the
  // scheme's "//" and the path has no host at all.
  if (auto scheme_end = text.find("://"); scheme_end != std::string::npos) {
    auto after = scheme_end + 3;
    if (after == text.size() || text[after] == '/' || text[after] == '?' || text[after] == '#')
      return std::string("empty host");
  }
  UrlHandle u(curl_url(), curl_url_cleanup);
  if (!u) return std::string("out of memory");
  // CURLU_NON_SUPPORT_SCHEME lets curl accept schemes it cannot fetch, such as an app's custom
  // redirect scheme.
  CURLUcode rc = curl_url_set(u.get(), CURLUPART_URL, text.c_str(), CURLU_NON_SUPPORT_SCHEME);
  if (rc != CURLUE_OK) return std::string(curl_url_strerror(rc));
  auto host = get_part(u.get(), CURLUPART_HOST);
  if (!host || host->empty()) return std::string("empty host");
  ParsedUrl parsed;
  // If curl cannot produce the normalised form, the input text is kept as it was.
  parsed.url = get_part(u.get(), CURLUPART_URL).value_or(text);
  parsed.query = get_part(u.get(), CURLUPART_QUERY).value_or("");
  return parsed;
}

std::string append_query(const ParsedUrl& base, const std::vector<std::pair<std::string, std::string>>& pairs) {
  // Built by hand: curl would rewrite the percent escapes in lower case.
  std::string encoded = host::http::form_body(pairs);
  std::string url = base.url;
  std::string fragment;
  if (auto hash = url.find('#'); hash != std::string::npos) {
    fragment = url.substr(hash);
    url.erase(hash);
  }
  // The fragment is cut off first so that a '?' after '#' is not taken for a query, and it is put
  // back at the end. For example, "a" gets "?", "a?" gets nothing, and "a?x=1" gets "&".
  url += url.find('?') == std::string::npos ? "?" : (url.back() == '?' ? "" : "&");
  return url + encoded + fragment;
}

std::vector<std::pair<std::string, std::string>> query_pairs(const std::string& query) {
  std::vector<std::pair<std::string, std::string>> out;
  std::size_t pos = 0;
  // The <= bound also visits the piece after a trailing '&', and empty pieces are skipped. For
  // example, "a=1&&b" yields ("a","1") and ("b",""), while an empty query yields no pairs.
  while (pos <= query.size()) {
    std::size_t amp = query.find('&', pos);
    if (amp == std::string::npos) amp = query.size();
    std::string_view piece(query.data() + pos, amp - pos);
    if (!piece.empty()) {
      auto eq = piece.find('=');
      std::string_view name = piece.substr(0, eq);
      std::string_view value = eq == std::string_view::npos ? std::string_view() : piece.substr(eq + 1);
      out.emplace_back(host::http::form_decode(name), host::http::form_decode(value));
    }
    pos = amp + 1;
  }
  return out;
}

}  // namespace quillvane::auth
