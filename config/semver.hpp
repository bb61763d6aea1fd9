#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace quillvane::config {

// A semantic version (https://semver.org): MAJOR.MINOR.PATCH with optional
// "-pre.release" and "+build" parts.
struct SemanticVersion {
  std::uint64_t major = 0, minor = 0, patch = 0;
  std::string pre_release;
  std::string build;
};

// Throws std::runtime_error naming the text when it is not a semantic version.
SemanticVersion parse_semantic_version(std::string_view text);

}  // namespace quillvane::config
