/*
 * Helpers the install tests share: the source and build trees come from variables that CTest sets,
 * an install runs `cmake --install` on the build tree through run(), and the result is read back
 * as relative file paths or as desktop entry keys.
 */
#include "install_tree.hpp"

#include <cstdlib>
#include <sstream>
#include <stdexcept>

namespace qvinstall {

namespace fs = std::filesystem;

namespace {

fs::path from_env(const char* name) {
  const char* v = std::getenv(name);
  // An empty value is treated like a missing one; the exception names the variable.
  if (!v || !*v) throw std::runtime_error(std::string(name) + " is not set: run through CTest");
  return v;
}

}  // namespace

fs::path source_dir() { return from_env("QV_SOURCE_DIR"); }
fs::path binary_dir() { return from_env("QV_BINARY_DIR"); }

Result install_into(const fs::path& prefix) {
  return run({"cmake", "--install", binary_dir().string(), "--prefix", prefix.string()});
}

std::set<std::string> files_under(const fs::path& root) {
  std::set<std::string> files;
  // Directories are skipped, but a symbolic link to one is kept, and the iterator does not follow
  // it by default.
  for (const auto& e : fs::recursive_directory_iterator(root))
    if (!e.is_directory() || e.is_symlink()) files.insert(fs::relative(e.path(), root).string());
  return files;
}

std::map<std::string, std::string> desktop_entry(const fs::path& file) {
  std::map<std::string, std::string> keys;
  std::stringstream in(read_text(file));
  bool in_group = false;
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    if (line[0] == '[') {
      // A later group header turns collection off again, so keys of other groups are ignored; a
      // repeated key keeps its last value.
      in_group = line == "[Desktop Entry]";
      continue;
    }
    auto eq = line.find('=');
    // The value is everything after the first '=', untrimmed: "Exec=quillvane %u" gives "quillvane
    // %u".
    if (in_group && eq != std::string::npos) keys[line.substr(0, eq)] = line.substr(eq + 1);
  }
  return keys;
}

}  // namespace qvinstall
