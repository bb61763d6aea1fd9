#include "host/utf8.hpp"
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
  if (!ext || !host::is_valid_utf8(*ext)) return {};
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
  if (!ext || ext->empty() || ext->size() > 10 || !host::is_valid_utf8(*ext)) return std::string(id);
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
