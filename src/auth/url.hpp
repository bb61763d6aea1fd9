// URL checks for sign-in, on libcurl's URL parser.
#pragma once
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace quillvane::auth {

struct ParsedUrl {
  std::string url;    // normalised
  std::string query;  // without "?", still encoded; empty when none
};

// The parsed URL, or the parser's description of the fault (never the input).
std::variant<ParsedUrl, std::string> parse_url(const std::string& text);

// `base` with the form-encoded pairs appended to its query, in order.
std::string append_query(const ParsedUrl& base, const std::vector<std::pair<std::string, std::string>>& pairs);

// A form-encoded query as decoded name/value pairs, in order.
std::vector<std::pair<std::string, std::string>> query_pairs(const std::string& query);

}  // namespace quillvane::auth
