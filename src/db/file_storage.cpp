#include "src/db/file_storage.hpp"

#include <glib.h>

#include <array>
#include <cstdint>

#include "src/db/mime_types.hpp"

namespace quillvane::db {

std::optional<std::string> path_extension(const std::filesystem::path& path) {
  std::string name = path.filename().string();
  auto dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return std::nullopt;
  return name.substr(dot + 1);
}

bool is_valid_utf8(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      ++i;
      continue;
    }
    std::size_t n;
    std::uint32_t cp;
    if ((c & 0xE0) == 0xC0) {
      n = 1;
      cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      n = 2;
      cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      n = 3;
      cp = c & 0x07;
    } else {
      return false;
    }
    if (s.size() - i <= n) return false;
    for (std::size_t k = 1; k <= n; ++k) {
      auto cc = static_cast<unsigned char>(s[i + k]);
      if ((cc & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (cc & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
    if ((n == 1 && cp < 0x80) || (n == 2 && cp < 0x800) || (n == 3 && cp < 0x10000) || cp > 0x10FFFF ||
        (cp >= 0xD800 && cp <= 0xDFFF))
      return false;
    i += n + 1;
  }
  return true;
}

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (auto& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

std::string utf8_lower(std::string_view text) {
  gchar* lowered = g_utf8_strdown(text.data(), static_cast<gssize>(text.size()));
  std::string out = lowered ? lowered : ascii_lower(text);
  g_free(lowered);
  return out;
}

namespace {

// The lower-cased extension when it is UTF-8, else empty.
std::string usable_extension(const std::filesystem::path& path) {
  auto ext = path_extension(path);
  if (!ext || !is_valid_utf8(*ext)) return {};
  return utf8_lower(*ext);
}

struct TypeRow {
  std::string_view type;
  std::array<std::string_view, 14> extensions;
};

constexpr TypeRow kTypes[] = {
    {"image", {"jpg", "png", "gif", "bmp", "svg", "ico", "jpeg", "webp", "tiff"}},
    {"document", {"doc", "odt", "rtf", "docx", "pages"}},
    {"pdf", {"pdf"}},
    {"text", {"txt", "rst", "log", "csv", "md", "markdown"}},
    {"code", {"c", "h", "cpp", "css", "xml", "rs", "js", "ts", "py", "java", "html", "json", "yaml", "toml"}},
};

}  // namespace

std::string file_type_for(const std::filesystem::path& source) {
  std::string ext = usable_extension(source);
  if (!ext.empty())
    for (const auto& row : kTypes)
      for (auto e : row.extensions)
        if (!e.empty() && e == ext) return std::string(row.type);
  return "other";
}

std::string stored_name_for(std::string_view id, const std::filesystem::path& source) {
  auto ext = path_extension(source);
  if (!ext || ext->empty() || ext->size() > 10 || !is_valid_utf8(*ext)) return std::string(id);
  return std::string(id) + "." + utf8_lower(*ext);
}

std::string_view storage_folder_for(std::string_view file_type) {
  return file_type == "image" ? "images" : "documents";
}

std::optional<std::string> mime_type_for_path(const std::filesystem::path& stored) {
  auto ext = path_extension(stored);
  if (!ext || ext->empty()) return std::nullopt;
  return mime_type_for_extension(*ext);
}

std::filesystem::path files_root(const std::filesystem::path& data_dir) { return data_dir / "files"; }

}  // namespace quillvane::db
