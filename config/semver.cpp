/*
 * Turns an empty result from host::parse_semver into a std::runtime_error that quotes the rejected
 * text; a valid version is returned unchanged.
 */
#include "config/semver.hpp"

#include <stdexcept>
#include <string>

namespace quillvane::config {

SemanticVersion parse_semantic_version(std::string_view text) {
  auto v = host::parse_semver(text);
  if (!v) throw std::runtime_error("invalid semantic version \"" + std::string(text) + "\"");
  return *v;
}

}  // namespace quillvane::config
