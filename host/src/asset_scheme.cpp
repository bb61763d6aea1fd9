/*
 * Works out the scheme and the origin of URL text so an address can be compared with the asset
 * origin; origin_of builds on scheme_of, and both answer in lower case and answer empty text when
 * the URL has no usable form.
 */
#include "host/src/asset_scheme.hpp"

#include <cctype>

namespace host {

namespace {

std::string lower(std::string_view s) {
  std::string out(s);
  for (auto& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace

std::string asset_origin(std::string_view scheme) { return std::string(scheme) + "://localhost"; }

// The scheme is everything before the first colon, and it must be a letter followed by letters,
// digits, '+', '-' or '.'; so "C:\dir" gives "c", while ":x" and "1a:b" give empty.
std::string scheme_of(std::string_view url) {
  auto colon = url.find(':');
  if (colon == std::string_view::npos || colon == 0) return {};
  for (std::size_t i = 0; i < colon; ++i) {
    char c = url[i];
    bool ok = std::isalpha(static_cast<unsigned char>(c)) ||
              (i > 0 && (std::isdigit(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.'));
    if (!ok) return {};
  }
  return lower(url.substr(0, colon));
}

std::string origin_of(std::string_view url) {
  std::string scheme = scheme_of(url);
  if (scheme.empty()) return {};
  // The offset scheme.size() + 1 skips the colon; lower-casing keeps the length, so the offset
  // still matches the original text.
  std::string_view rest = url.substr(scheme.size() + 1);
  if (!rest.starts_with("//")) return {};
  rest.remove_prefix(2);
  auto end = rest.find_first_of("/?#");
  std::string_view authority = rest.substr(0, end);
  // Drop user information: it is not part of an origin.
  if (auto at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
  if (authority.empty()) return {};
  return scheme + "://" + lower(authority);
}

}  // namespace host
