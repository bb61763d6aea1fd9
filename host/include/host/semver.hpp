// Semantic versions (https://semver.org): MAJOR.MINOR.PATCH with optional
// "-pre.release" and "+build" parts, read strictly, compared by precedence.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace host {

struct SemanticVersion {
  std::uint64_t major = 0, minor = 0, patch = 0;
  std::string pre_release;  // empty when there is none
  std::string build;        // empty when there is none
};

// nullopt when the text is not a semantic version: numbers without leading
// zeros that fit 64 bits, identifiers of [0-9A-Za-z-], no empty part, no
// leading zero in a numeric pre-release identifier.
std::optional<SemanticVersion> parse_semver(std::string_view text);

// <0, 0 or >0 by precedence: build metadata is ignored, a pre-release ranks
// below its release, numeric identifiers compare as numbers and below
// alphanumeric ones.
int compare_semver(const SemanticVersion& a, const SemanticVersion& b);

}  // namespace host
