/*
 * Finds an extension's media type by binary search in the compiled table, ignoring ASCII case.
 */
#include "src/db/mime_types.hpp"

#include <algorithm>

#include "src/db/file_storage.hpp"

namespace quillvane::db {

std::optional<std::string> mime_type_for_extension(std::string_view extension) {
  if (extension.empty()) return std::nullopt;
  std::string key = ascii_lower(extension);
  const MimeEntry* end = kMimeTable + kMimeTableSize;
  // lower_bound relies on kMimeTable being sorted by extension; "PNG" is searched as "png".
  const MimeEntry* it =
      std::lower_bound(kMimeTable, end, key, [](const MimeEntry& e, const std::string& k) { return e.extension < k; });
  if (it == end || it->extension != key) return std::nullopt;
  return std::string(it->mime_type);
}

}  // namespace quillvane::db
