// Where and under which name a stored copy of an added file lives, and how
// its extension classifies it.
#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace quillvane::db {

// The part of the path's last component after its last ".": none when there
// is no "." or the only one leads the name; empty when the name ends in ".".
// Raw bytes, not yet checked for UTF-8.
std::optional<std::string> path_extension(const std::filesystem::path& path);

std::string ascii_lower(std::string_view text);
// Unicode lower case of valid UTF-8 text.
std::string utf8_lower(std::string_view text);

// "image", "document", "pdf", "text", "code" or "other", from the lower-cased
// extension (empty when there is none or it is not UTF-8).
std::string file_type_for(const std::filesystem::path& source);

// The id, plus "." and the lower-cased extension when that is valid UTF-8
// and 1 to 10 bytes long.
std::string stored_name_for(std::string_view id, const std::filesystem::path& source);

// "images" for the type "image", "documents" for every other type.
std::string_view storage_folder_for(std::string_view file_type);

// The media type of a stored copy from its name's extension, or nullopt.
std::optional<std::string> mime_type_for_path(const std::filesystem::path& stored);

// A copy is written under a temporary name in its own folder and takes its
// stored name only once its row is in the database, so that a kill mid-copy
// never leaves a partial file under a stored name.
// ".<stored name>.tmp-<12 lower-case hex digits>", with a random suffix.
std::string partial_name_for(std::string_view stored_name);
// The stored name that a temporary name stands for; nullopt for any name
// this program would not have made (an id, an optional extension, the suffix).
std::optional<std::string> stored_name_of_partial(std::string_view name);
// A stored name as this program makes them: an id, then "." and an
// extension of 1 to 10 bytes (no "." or "/"), or the id alone.
bool is_stored_name(std::string_view stored_name);

// A copy whose deletion has begun but whose row is still in the database (a
// full disk refused the row's delete) carries this name, ".<stored
// name>.deleting", until the row is gone; the deletion is finished from it.
std::string deletion_name_for(std::string_view stored_name);
// The stored name that such a name stands for; nullopt for any other name.
std::optional<std::string> stored_name_of_deletion(std::string_view name);

// The id at the start of a stored name.
std::string id_of_stored_name(std::string_view stored_name);

// A path as the table files records it: byte sequences that are not UTF-8
// become the replacement character.
std::string path_text(const std::filesystem::path& path);

// <data dir>/files
std::filesystem::path files_root(const std::filesystem::path& data_dir);

}  // namespace quillvane::db
