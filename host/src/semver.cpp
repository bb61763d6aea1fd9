/*
 * Parses version strings of the form major.minor.patch with an optional -pre-release and +build
 * part, and orders two parsed versions. Parsing peels off the build part, then the pre-release,
 * then demands exactly three numeric core parts. The comparison ranks the core numbers, then the
 * pre-release identifiers, and never looks at the build part.
 */
#include "host/semver.hpp"

#include <vector>

namespace host {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_ident_char(char c) {
  return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}

std::vector<std::string_view> split(std::string_view s, char sep) {
  std::vector<std::string_view> out;
  std::size_t start = 0;
  for (;;) {
    auto at = s.find(sep, start);
    // An empty input or two separators in a row give empty parts: "1..2" gives three parts with an
    // empty middle one, which the callers refuse.
    out.push_back(s.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
    if (at == std::string_view::npos) return out;
    start = at + 1;
  }
}

// A numeric part: digits only, no leading zero unless it is "0", fits 64 bits.
std::optional<std::uint64_t> read_number(std::string_view part) {
  if (part.empty() || (part.size() > 1 && part[0] == '0')) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : part) {
    if (!is_digit(c)) return std::nullopt;
    auto digit = static_cast<std::uint64_t>(c - '0');
    // Checked before multiplying: 1844674407370955161 followed by 6 is refused, while followed by
    // 5 it gives exactly UINT64_MAX.
    if (value > (UINT64_MAX - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

bool is_numeric(std::string_view id) {
  for (char c : id)
    if (!is_digit(c)) return false;
  return !id.empty();
}

// Dot-separated identifiers; numeric pre-release identifiers may not have
// leading zeros, build identifiers may.
bool valid_identifiers(std::string_view text, bool pre_release) {
  if (text.empty()) return false;
  for (auto id : split(text, '.')) {
    if (id.empty()) return false;
    for (char c : id)
      if (!is_ident_char(c)) return false;
    if (pre_release && is_numeric(id) && id.size() > 1 && id[0] == '0') return false;
  }
  return true;
}

template <class T>
int cmp(const T& x, const T& y) {
  return x < y ? -1 : y < x ? 1 : 0;
}

}  // namespace

std::optional<SemanticVersion> parse_semver(std::string_view text) {
  SemanticVersion v;
  std::string_view rest = text;
  // The '+' is sought first, so a dash inside build metadata is no pre-release: "1.0.0+build-5"
  // has build "build-5" and no pre-release.
  if (auto plus = rest.find('+'); plus != std::string_view::npos) {
    v.build = std::string(rest.substr(plus + 1));
    if (!valid_identifiers(v.build, false)) return std::nullopt;
    rest = rest.substr(0, plus);
  }
  if (auto dash = rest.find('-'); dash != std::string_view::npos) {
    v.pre_release = std::string(rest.substr(dash + 1));
    if (!valid_identifiers(v.pre_release, true)) return std::nullopt;
    rest = rest.substr(0, dash);
  }
  auto parts = split(rest, '.');
  if (parts.size() != 3) return std::nullopt;
  auto major = read_number(parts[0]), minor = read_number(parts[1]), patch = read_number(parts[2]);
  if (!major || !minor || !patch) return std::nullopt;
  v.major = *major;
  v.minor = *minor;
  v.patch = *patch;
  return v;
}

int compare_semver(const SemanticVersion& a, const SemanticVersion& b) {
  if (int c = cmp(a.major, b.major)) return c;
  if (int c = cmp(a.minor, b.minor)) return c;
  if (int c = cmp(a.patch, b.patch)) return c;
  // A version without pre-release ranks above one with it: "1.0.0" against "1.0.0-alpha" is
  // cmp(true, false), which gives 1.
  if (a.pre_release.empty() || b.pre_release.empty()) return cmp(a.pre_release.empty(), b.pre_release.empty());
  auto pa = split(a.pre_release, '.'), pb = split(b.pre_release, '.');
  for (std::size_t i = 0; i < pa.size() && i < pb.size(); ++i) {
    auto na = read_number(pa[i]), nb = read_number(pb[i]);
    // Numeric identifiers compare by value and rank below alphanumeric ones, which compare
    // bytewise: "alpha.1" is below "alpha.beta".
    int c = na && nb ? cmp(*na, *nb) : na ? -1 : nb ? 1 : cmp(pa[i], pb[i]);
    if (c) return c;
  }
  // When all shared identifiers are equal, the shorter list ranks lower, so "alpha" is below
  // "alpha.1".
  return cmp(pa.size(), pb.size());
}

}  // namespace host
