#pragma once
#include <string_view>

#include "host/semver.hpp"

namespace quillvane::config {

using SemanticVersion = host::SemanticVersion;

// Throws std::runtime_error naming the text when it is not a semantic version.
SemanticVersion parse_semantic_version(std::string_view text);

}  // namespace quillvane::config
