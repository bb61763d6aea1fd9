/*
 * Decides a stored copy's name, folder and type from the extension of its source path. It also
 * builds and parses the hidden temporary and deletion names that wrap a stored name. A stored name
 * is a 36-character lower-case id, optionally followed by a dot and a short extension. The
 * temporary and deletion names put a dot before it and a suffix after it, and the parsers accept
 * one only when the inner part passes is_stored_name. path_text turns any path into UTF-8 text for
 * the files table.
 */
#include "host/utf8.hpp"
#include "src/db/file_storage.hpp"

#include <glib.h>

#include <algorithm>
#include <array>
#include <cstdint>

#include "host/crypto.hpp"
#include "host/json.hpp"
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
  // When GLib returns null, only A to Z are folded; the GLib buffer is freed after it is copied.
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
  // Fourteen is the length of the longest row (code); shorter rows are padded with empty views,
  // which file_type_for skips so that padding never matches.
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
  // "photo.JPG" gives "jpg", which is in the image row; "archive.tar.gz" gives "gz", which no row
  // has, so the result is "other".
  std::string ext = usable_extension(source);
  if (!ext.empty())
    for (const auto& row : kTypes)
      for (auto e : row.extensions)
        if (!e.empty() && e == ext) return std::string(row.type);
  return "other";
}

std::string stored_name_for(std::string_view id, const std::filesystem::path& source) {
  auto ext = path_extension(source);
  // An id with "Scan.PDF" gives "<id>.pdf"; "x." (empty extension) or an 11-byte extension gives
  // the bare id.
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

namespace {

constexpr std::string_view kPartialSuffix = ".tmp-";
constexpr std::string_view kDeletionSuffix = ".deleting";
constexpr std::size_t kSuffixDigits = 12;
constexpr std::size_t kIdLength = 36;

bool is_lower_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

// 8-4-4-4-12 lower-case hexadecimal digits, as new ids are written.
bool is_uuid_text(std::string_view text) {
  if (text.size() != kIdLength) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    if (dash ? text[i] != '-' : !is_lower_hex(text[i])) return false;
  }
  return true;
}

}  // namespace

std::string partial_name_for(std::string_view stored_name) {
  // Six random bytes hex-encode to the 12 suffix digits that stored_name_of_partial checks for.
  auto random = host::crypto::random_bytes(kSuffixDigits / 2);
  return "." + std::string(stored_name) + std::string(kPartialSuffix) +
         host::crypto::hex(reinterpret_cast<const std::uint8_t*>(random.data()), random.size());
}

bool is_stored_name(std::string_view stored) {
  // A name shorter than 36 bytes fails here on length.
  if (!is_uuid_text(stored.substr(0, std::min(stored.size(), kIdLength)))) return false;
  if (stored.size() == kIdLength) return true;
  // "." and an extension of 1 to 10 bytes, itself without "." or "/".
  auto ext = stored.substr(kIdLength + 1);
  // The first 36 bytes passed and the size is not 36, so the size is at least 37, and stored[36]
  // and substr(37) are in range.
  return stored[kIdLength] == '.' && !ext.empty() && ext.size() <= 10 &&
         ext.find_first_of("./") == std::string_view::npos;
}

std::optional<std::string> stored_name_of_partial(std::string_view name) {
  // The shortest accepted name is 1 + 36 + 5 + 12 = 54 bytes: a dot, a bare id, ".tmp-" and the
  // digits.
  if (name.size() < 1 + kIdLength + kPartialSuffix.size() + kSuffixDigits || name.front() != '.') return std::nullopt;
  auto digits = name.substr(name.size() - kSuffixDigits);
  for (char c : digits)
    if (!is_lower_hex(c)) return std::nullopt;
  if (name.substr(name.size() - kSuffixDigits - kPartialSuffix.size(), kPartialSuffix.size()) != kPartialSuffix)
    return std::nullopt;
  // Drops the leading dot and the 17-byte suffix, so ".<id>.png.tmp-<digits>" yields "<id>.png",
  // which must still pass is_stored_name.
  auto stored = name.substr(1, name.size() - 1 - kPartialSuffix.size() - kSuffixDigits);
  if (!is_stored_name(stored)) return std::nullopt;
  return std::string(stored);
}

std::string deletion_name_for(std::string_view stored_name) {
  return "." + std::string(stored_name) + std::string(kDeletionSuffix);
}

std::optional<std::string> stored_name_of_deletion(std::string_view name) {
  // The shortest accepted name is 1 + 36 + 9 = 46 bytes: a dot, a bare id and ".deleting".
  if (name.size() < 1 + kIdLength + kDeletionSuffix.size() || name.front() != '.' || !name.ends_with(kDeletionSuffix))
    return std::nullopt;
  auto stored = name.substr(1, name.size() - 1 - kDeletionSuffix.size());
  if (!is_stored_name(stored)) return std::nullopt;
  return std::string(stored);
}

std::string id_of_stored_name(std::string_view stored_name) {
  // A name shorter than 36 bytes is returned whole.
  return std::string(stored_name.substr(0, std::min(stored_name.size(), kIdLength)));
}

std::string path_text(const std::filesystem::path& path) {
  if (host::is_valid_utf8(path.native())) return path.native();
  // The JSON dump's replace handler turns invalid sequences into U+FFFD, and parsing the quoted
  // result back yields the plain string.
  auto text = host::Json(path.native()).dump(-1, ' ', false, host::Json::error_handler_t::replace);
  return host::Json::parse(text).get<std::string>();
}

std::filesystem::path files_root(const std::filesystem::path& data_dir) { return data_dir / "files"; }

}  // namespace quillvane::db
